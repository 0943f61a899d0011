cmake_policy(VERSION 3.25)
# Builds the probe that includes the generated maker values against each layer's
# include path: it must fail to compile, for want of maker_values.hpp, under every
# layer in HIDDEN, and compile under every layer in VISIBLE. Run with
# -DBINARY_DIR=... -DHIDDEN=a;b -DVISIBLE=c

set(failures "")
foreach(layer IN LISTS HIDDEN VISIBLE)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${BINARY_DIR}" --target maker_values_probe_${layer}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(layer IN_LIST HIDDEN)
    if(result EQUAL 0)
      string(APPEND failures "${layer} can include maker_values.hpp; only the manifest and the shell may\n")
    elseif(NOT output MATCHES "maker_values\\.hpp: No such file or directory")
      string(APPEND failures "the probe under ${layer} failed for another reason than the hidden maker values:\n${output}\n")
    endif()
  elseif(NOT result EQUAL 0)
    string(APPEND failures "the probe under ${layer} does not compile, yet the maker values are its to see:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
