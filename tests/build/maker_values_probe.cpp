// Compiled against each layer's include path by maker_values_visibility_test.cmake:
// it compiles only where the generated maker values are visible.
#include "maker_values.hpp"

int maker_values_probe() { return static_cast<int>(oltrevan::maker::trading_host.size()); }
