#include "components/window_state/geometry_memory.hpp"
