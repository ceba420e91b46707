# The TEST signing keys of desktop/update/keys/test have public secret halves:
# a program that trusts them accepts releases and installers that anyone can
# sign. A Release build refuses them unless CORVANE_ALLOW_TEST_KEYS is ON (a
# local trial run against the fake server); other build types only note it.
#
#   corvane_test_keys_guard(<what>)   <what> names the part that trusts them
option(CORVANE_ALLOW_TEST_KEYS "Let a Release build trust the TEST signing keys (local trial runs only)" OFF)

function(corvane_test_keys_guard what)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
    if(NOT CORVANE_ALLOW_TEST_KEYS)
      message(FATAL_ERROR
        "${what}: a ${CMAKE_BUILD_TYPE} build may not trust the TEST signing keys of desktop/update/keys/test; "
        "set CORVANE_METADATA_KEYS_FILE, CORVANE_ENVELOPE_KEYS_FILE and CORVANE_UPDATER_PUBKEY_FILE to the "
        "deployment's public keys (or CORVANE_ALLOW_TEST_KEYS=ON for a local trial run)")
    endif()
    message(WARNING "${what}: this ${CMAKE_BUILD_TYPE} build trusts the TEST signing keys (CORVANE_ALLOW_TEST_KEYS)")
  else()
    message(STATUS "${what}: trusting the TEST signing keys of desktop/update/keys/test")
  endif()
endfunction()
