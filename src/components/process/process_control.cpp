#include "components/process/process_control.hpp"
