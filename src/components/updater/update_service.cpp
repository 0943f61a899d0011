#include "components/updater/update_service.hpp"
