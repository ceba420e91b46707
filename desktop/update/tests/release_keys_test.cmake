# Configures the project in scratch folders and checks which Release builds
# may trust the TEST signing keys:
#   cmake -DSOURCE=<repo> -DSCRATCH=<folder> -DGENERATOR=<gen> -P release_keys_test.cmake
set(failures 0)
set(test_keys "${SOURCE}/desktop/update/keys/test")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/keys")
foreach(name metadata-keys.txt envelope-keys.txt updater.pub)
  file(COPY "${test_keys}/${name}" DESTINATION "${SCRATCH}/keys")
endforeach()

# case name, expected outcome (refused|accepted), components, extra settings
function(configure_case name expected components)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}/${name}" -G "${GENERATOR}"
            -DCMAKE_BUILD_TYPE=Release "-DCORVANE_COMPONENTS=${components}"
            -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "may not trust the TEST signing keys" refusal)
  if(expected STREQUAL "refused")
    set(ok FALSE)
    if(NOT code EQUAL 0 AND refusal GREATER -1)
      set(ok TRUE)
    endif()
  else()
    set(ok FALSE)
    if(code EQUAL 0 AND refusal EQUAL -1)
      set(ok TRUE)
    endif()
  endif()
  if(ok)
    message(STATUS "${name}: ${expected}")
  else()
    message(STATUS "${name}: expected ${expected}, configure exited ${code}:\n${out}\n${err}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

configure_case(default_keys refused "common;update")
configure_case(shell_without_update refused "common;session;shell")
configure_case(metadata_only_replaced refused "common;update"
               "-DCORVANE_METADATA_KEYS_FILE=${SCRATCH}/keys/metadata-keys.txt")
configure_case(allowed_trial_run accepted "common;update" -DCORVANE_ALLOW_TEST_KEYS=ON)
configure_case(deployment_keys accepted "common;update"
               "-DCORVANE_METADATA_KEYS_FILE=${SCRATCH}/keys/metadata-keys.txt"
               "-DCORVANE_ENVELOPE_KEYS_FILE=${SCRATCH}/keys/envelope-keys.txt"
               "-DCORVANE_UPDATER_PUBKEY_FILE=${SCRATCH}/keys/updater.pub")

file(REMOVE_RECURSE "${SCRATCH}")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} configuration case(s) went the wrong way")
endif()
