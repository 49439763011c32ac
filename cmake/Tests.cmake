# How the tests are registered with CTest: a GoogleTest program's tests
# with labels and environment (orvenda_gtest), and the sound stacks that
# the real-time tests run on, as data, with the two functions that register
# a test once per stack setup. Each such test runs on a private stack of
# its own, started for it and stopped after it (tests/stacks/on-stack.sh),
# so that CTest runs them side by side.
#
# Labels say what a test needs and where it runs: "core", "ui" and "cli"
# need no sound and no display, "docs" checks the documents (the quick
# tier); "realtime" runs on a real
# clock; a stack's name; "tsan" and "asan" the sanitizer builds whose runs
# take the test (scripts/test.sh selects by them).
#
# A stack is its name (the CTest label, and ORVENDA_SOUND_STACK in the
# test), the script that starts a private one, and the setups it is tested
# in (ORVENDA_SOUND_SETUP; a stack without any has one). A new stack or
# setup is one line here; what the tests expect of a stack is its entry in
# tests/stacks/sound_stack.h.
set(ORVENDA_SOUND_STACKS
    "pulse    scripts/virtual-sound-card.sh  test default"
    "pipewire scripts/pipewire-sound-card.sh test default"
    "testcard scripts/testcard-sound-card.sh")

set(ORVENDA_STACK_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/stacks/on-stack.sh)

# What a sanitizer build's runs need: every target that a test labelled
# "tsan" or "asan" runs, named in `targets` or in a $<TARGET_FILE:...> of
# `words` (its command and environment). orvenda_sanitizer_targets() makes
# of them the targets tests_tsan and tests_asan, which scripts/test.sh
# builds in those builds instead of everything.
function(_orvenda_needs labels targets words)
  foreach(word IN LISTS words)
    string(REGEX MATCHALL "\\$<TARGET_FILE:[A-Za-z0-9_]+>" found "${word}")
    foreach(f IN LISTS found)
      string(REGEX REPLACE "^\\$<TARGET_FILE:(.*)>$" "\\1" t "${f}")
      list(APPEND targets ${t})
    endforeach()
  endforeach()
  foreach(sanitizer tsan asan)
    if(sanitizer IN_LIST labels)
      set_property(GLOBAL APPEND PROPERTY ORVENDA_NEEDED_BY_${sanitizer} ${targets})
    endif()
  endforeach()
endfunction()

function(orvenda_sanitizer_targets)
  foreach(sanitizer tsan asan)
    get_property(targets GLOBAL PROPERTY ORVENDA_NEEDED_BY_${sanitizer})
    list(REMOVE_DUPLICATES targets)
    add_custom_target(tests_${sanitizer})
    add_dependencies(tests_${sanitizer} ${targets})
  endforeach()
endfunction()

# A test program whose own code is compiled without optimisation (after
# the build's own options, a sanitizer's -O1 among them).
function(orvenda_unoptimised target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# orvenda_gtest(TARGET [PREFIX prefix] [LABELS label...]
#               [ENVIRONMENT NAME=value...] [TIMEOUT seconds])
# Registers every test of the GoogleTest program TARGET (found when it is
# built), named PREFIX and the test's own name. The properties are set once
# CTest has read the tests, from a file of our own: gtest_discover_tests
# cannot pass on a property whose value is a list (two labels, two
# variables).
function(orvenda_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT" "LABELS;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  string(MAKE_C_IDENTIFIER "${target}_${arg_PREFIX}" list)
  gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" TEST_LIST ${list} DISCOVERY_TIMEOUT 60)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT
    "if(${list})\n  set_tests_properties(\${${list}} PROPERTIES LABELS [==[${arg_LABELS}]==]\n    ENVIRONMENT [==[${arg_ENVIRONMENT}]==] TIMEOUT ${arg_TIMEOUT})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  _orvenda_needs("${arg_LABELS}" "${target}" "${arg_ENVIRONMENT}")
endfunction()

# The stack setups chosen by `selection` (stack names, each with all its
# setups, or stack:setup; empty: every one), as ids "stack:setup" or
# "stack", in the table's order, into `out`; `first` gets those that are
# the first chosen setup of their stack.
function(orvenda_stack_setups out first)
  set(ids)
  set(firsts)
  foreach(entry IN LISTS ORVENDA_SOUND_STACKS)
    separate_arguments(fields UNIX_COMMAND "${entry}")
    list(POP_FRONT fields stack script)
    set(candidates)
    if(fields)
      foreach(setup IN LISTS fields)
        list(APPEND candidates "${stack}:${setup}")
      endforeach()
    else()
      set(candidates "${stack}")
    endif()
    set(seen FALSE)
    foreach(id IN LISTS candidates)
      if(ARGN AND NOT stack IN_LIST ARGN AND NOT id IN_LIST ARGN)
        continue()
      endif()
      list(APPEND ids "${id}")
      if(NOT seen)
        list(APPEND firsts "${id}")
        set(seen TRUE)
      endif()
    endforeach()
  endforeach()
  set(${out} "${ids}" PARENT_SCOPE)
  set(${first} "${firsts}" PARENT_SCOPE)
endfunction()

# What a test on stack setup `id` gets: the prefix of its name
# ("pulse.default.", "testcard."), its labels (with the SANITIZE_ONCE ones
# where `id` is among `firsts`) and its environment, from the options the
# caller parsed (arg_...).
function(_orvenda_stack_instance id firsts prefix_out labels_out env_out)
  set(labels ${arg_LABELS} ${arg_SANITIZE})
  if(id IN_LIST firsts)
    list(APPEND labels ${arg_SANITIZE_ONCE})
  endif()
  string(REPLACE ":" ";" parts "${id}")
  list(GET parts 0 stack)
  string(REPLACE ":" "." prefix "${id}.")
  foreach(entry IN LISTS ORVENDA_SOUND_STACKS)
    separate_arguments(fields UNIX_COMMAND "${entry}")
    list(GET fields 0 name)
    if(name STREQUAL stack)
      list(GET fields 1 script)
    endif()
  endforeach()
  set(env "ORVENDA_TEST_STACK=${id}" "ORVENDA_TEST_STACK_SCRIPT=${PROJECT_SOURCE_DIR}/${script}"
          "ORVENDA_TESTCARD_PLUGIN=$<TARGET_FILE:orvenda_testcard>")
  if(arg_DISPLAY)
    list(APPEND env "ORVENDA_TEST_DISPLAY=1")
  endif()
  set(${prefix_out} "${prefix}" PARENT_SCOPE)
  set(${labels_out} realtime ${stack} ${labels} PARENT_SCOPE)
  set(${env_out} "${env}" PARENT_SCOPE)
endfunction()

# orvenda_stack_gtest(TARGET [STACKS selection...] [LABELS label...]
#                     [DISPLAY] [TIMEOUT seconds]
#                     [SANITIZE label...] [SANITIZE_ONCE label...])
# Registers every test of the GoogleTest program TARGET once per chosen
# stack setup, named with the setup's prefix ("pipewire.test.Suite.Test"),
# labelled "realtime", with the stack's name and LABELS. DISPLAY gives each
# run a virtual display of its own. SANITIZE names the sanitizer builds
# whose runs take these tests ("tsan", "asan": labels scripts/test.sh
# selects by); SANITIZE_ONCE those that take them on the first chosen setup
# of each stack only.
function(orvenda_stack_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DISPLAY" "TIMEOUT" "STACKS;LABELS;SANITIZE;SANITIZE_ONCE")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  # The launcher runs the program: for the listing of its tests at build
  # time as it is, for a test on that test's stack (CMake before 3.29 runs
  # a test program's emulator for any build; later ones have launchers).
  if(CMAKE_VERSION VERSION_LESS 3.29)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR bash ${ORVENDA_STACK_LAUNCHER})
  else()
    set_property(TARGET ${target} PROPERTY TEST_LAUNCHER bash ${ORVENDA_STACK_LAUNCHER})
  endif()
  orvenda_stack_setups(ids firsts ${arg_STACKS})
  foreach(id IN LISTS ids)
    _orvenda_stack_instance(${id} "${firsts}" prefix labels env)
    orvenda_gtest(${target} PREFIX "${prefix}" LABELS ${labels} ENVIRONMENT ${env} TIMEOUT ${arg_TIMEOUT})
  endforeach()
endfunction()

# orvenda_stack_test(NAME name COMMAND command... [STACKS selection...]
#                    [LABELS label...] [DISPLAY] [TIMEOUT seconds]
#                    [SANITIZE label...] [SANITIZE_ONCE label...])
# Registers the command once per chosen stack setup, as
# orvenda_stack_gtest does, named "<prefix>NAME" and run in a working
# folder of its own (its artifacts), build/tests/runs/<test name>/.
function(orvenda_stack_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "DISPLAY" "NAME;TIMEOUT" "COMMAND;STACKS;LABELS;SANITIZE;SANITIZE_ONCE")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  orvenda_stack_setups(ids firsts ${arg_STACKS})
  foreach(id IN LISTS ids)
    _orvenda_stack_instance(${id} "${firsts}" prefix labels env)
    set(name "${prefix}${arg_NAME}")
    set(dir "${CMAKE_BINARY_DIR}/tests/runs/${name}")
    file(MAKE_DIRECTORY "${dir}")
    add_test(NAME ${name} COMMAND bash ${ORVENDA_STACK_LAUNCHER} ${arg_COMMAND} WORKING_DIRECTORY "${dir}")
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${arg_TIMEOUT})
    _orvenda_needs("${labels}" "" "${arg_COMMAND};${env}")
  endforeach()
endfunction()
