# The update public key built into the client.
#
# By default it is the content of keys/update.pub.base64, read at every configure; an
# edit of that file reconfigures the build. -DOLTREVAN_UPDATE_PUBKEY=<base64> puts
# another key into one build folder, which keeps it until it is cleared with
# -UOLTREVAN_UPDATE_PUBKEY. Either way the configure step fails unless the client's own
# reader takes the key as a minisign public key: a release with a key it cannot read
# could never verify an update again.
#
# Sets OLTREVAN_BUILT_IN_UPDATE_KEY.

set(OLTREVAN_UPDATE_PUBKEY "" CACHE STRING
    "Update public key for this build folder: base64 of a minisign public-key file (empty: keys/update.pub.base64)")

set(_update_key_file "${CMAKE_SOURCE_DIR}/keys/update.pub.base64")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_update_key_file}")
if(OLTREVAN_UPDATE_PUBKEY STREQUAL "")
  file(READ "${_update_key_file}" OLTREVAN_BUILT_IN_UPDATE_KEY)
  string(STRIP "${OLTREVAN_BUILT_IN_UPDATE_KEY}" OLTREVAN_BUILT_IN_UPDATE_KEY)
  set(_update_key_source "keys/update.pub.base64")
else()
  set(OLTREVAN_BUILT_IN_UPDATE_KEY "${OLTREVAN_UPDATE_PUBKEY}")
  set(_update_key_source "OLTREVAN_UPDATE_PUBKEY of this build folder")
endif()
message(STATUS "Update public key: ${_update_key_source}")

# A key once found readable is not checked again until it changes.
string(SHA256 _update_key_hash "${OLTREVAN_BUILT_IN_UPDATE_KEY}")
if(NOT _update_key_hash STREQUAL "${_OLTREVAN_READABLE_UPDATE_KEY}")
  # Handed over in the environment: a key given with -D may hold any characters.
  set(ENV{OLTREVAN_UPDATE_KEY_TO_CHECK} "${OLTREVAN_BUILT_IN_UPDATE_KEY}")
  try_run(_update_key_run _update_key_compiled
    SOURCES ${CMAKE_SOURCE_DIR}/tools/update_key/check_update_key.cpp
            ${CMAKE_SOURCE_DIR}/src/components/updater/verify/minisign.cpp
            ${CMAKE_SOURCE_DIR}/src/components/updater/verify/base64_text.cpp
            ${CMAKE_SOURCE_DIR}/src/support/utf8_repair.cpp
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_SOURCE_DIR}/src"
    LINK_LIBRARIES PkgConfig::SODIUM
    CXX_STANDARD 23
    CXX_STANDARD_REQUIRED ON
    COMPILE_OUTPUT_VARIABLE _update_key_compile_output
    RUN_OUTPUT_VARIABLE _update_key_reason)
  unset(ENV{OLTREVAN_UPDATE_KEY_TO_CHECK})
  if(NOT _update_key_compiled)
    message(FATAL_ERROR "The update key check did not build:\n${_update_key_compile_output}")
  endif()
  if(NOT _update_key_run EQUAL 0)
    message(FATAL_ERROR
      "The update public key (${_update_key_source}) is not a minisign public key: ${_update_key_reason}.\n"
      "A client built with it could never verify an update. Put the base64 of the minisign .pub file there "
      "(base64 -w0 update.pub).")
  endif()
  set(_OLTREVAN_READABLE_UPDATE_KEY "${_update_key_hash}" CACHE INTERNAL "Hash of the update key last found readable")
endif()
