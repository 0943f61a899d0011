#include "components/single_instance/instance_guard.hpp"
