#include "components/dialog/prompt_service.hpp"
