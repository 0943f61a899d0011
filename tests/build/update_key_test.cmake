cmake_policy(VERSION 3.25)
# Configures the client in scratch build folders with different update keys: the
# shipped key configures, a key that is not a minisign public key stops the configure
# step with a text that says so. Run with -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=...

# base64 of "untrusted comment: k\nRWQAAAAAAAAAAA\n": a key file whose key line is too short.
set(short_key_line "dW50cnVzdGVkIGNvbW1lbnQ6IGsKUldRQUFBQUFBQUFBQUEK")
set(cases
  "shipped|"
  "not base64|not a key at all"
  "key line too short|${short_key_line}")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(LENGTH fields field_count)
  set(key "")
  if(field_count GREATER 1)
    list(GET fields 1 key)
  endif()
  math(EXPR index "${index} + 1")
  set(folder "${SCRATCH_DIR}/${index}")
  file(REMOVE_RECURSE "${folder}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${folder}" -G "${GENERATOR}" "-DOLTREVAN_UPDATE_PUBKEY=${key}"
            -DOLTREVAN_BUILD_TESTS=OFF -DOLTREVAN_BUILD_BENCH=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(REMOVE_RECURSE "${folder}")
  string(REGEX REPLACE "[ \n]+" " " errors_in_one_line "${errors}")
  if(name STREQUAL "shipped")
    if(NOT result EQUAL 0)
      string(APPEND failures "${name}: the configure step failed:\n${errors}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${name}: the configure step succeeded with the key \"${key}\"\n")
  elseif(NOT errors_in_one_line MATCHES "is not a minisign public key")
    string(APPEND failures "${name}: the configure step failed for another reason:\n${errors}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
