# Tests under Wine run beside each other, each in a Wine prefix of its own:
# its own user profile (main.cfg), and its own Wine server, hence its own
# desktop, where the plug-in's window Tfrm_fenwa is looked up. The prefixes
# are copies of build/wine, the one scripts/wine-prefix.sh makes (once), made
# afresh by the test wine_prefixes before any of these tests runs
# (scripts/wine-prefixes.sh: a copy takes a fraction of a second).
set(FENWA_WINE_TEMPLATE ${PROJECT_SOURCE_DIR}/build/wine)
set(FENWA_WINE_PREFIXES ${CMAKE_BINARY_DIR}/wine-prefixes)

# COST: about the seconds a test takes, so that the long ones start first on a
# fresh clone, where CTest has no times of its own yet (it keeps them in
# Testing/Temporary/CTestCostData.txt). Every test under Wine takes seconds,
# the unit tests a fraction of one: a Wine test is given 10 unless it says more.

# fenwa_own_wine_prefix(TEST...): each TEST runs with WINEPREFIX set to its own prefix.
function(fenwa_own_wine_prefix)
  foreach(test IN LISTS ARGN)
    fenwa_default_cost(${test} 10)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT WINEPREFIX=${FENWA_WINE_PREFIXES}/${test})
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_prefixes)
    set_property(GLOBAL APPEND PROPERTY FENWA_OWN_WINE_PREFIX_TESTS ${test})
  endforeach()
endfunction()

# fenwa_in_build_wine(TEST...): each TEST uses build/wine itself, as a user's
# commands do (make demo, the README's). They run one at a time, and only once
# the copies are made, so that the template does not change while it is copied.
function(fenwa_in_build_wine)
  foreach(test IN LISTS ARGN)
    fenwa_default_cost(${test} 10)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK build_wine)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_prefixes)
  endforeach()
endfunction()

function(fenwa_default_cost test seconds)
  get_property(cost TEST ${test} PROPERTY COST)
  if(NOT cost)
    set_property(TEST ${test} PROPERTY COST ${seconds})
  endif()
endfunction()

# Called once every test is added: the test that makes the prefixes.
function(fenwa_add_wine_prefixes_test)
  get_property(tests GLOBAL PROPERTY FENWA_OWN_WINE_PREFIX_TESTS)
  if(NOT tests)
    return()
  endif()
  add_test(NAME wine_prefixes
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefixes.sh ${FENWA_WINE_TEMPLATE} ${FENWA_WINE_PREFIXES} ${tests})
  set_tests_properties(wine_prefixes PROPERTIES FIXTURES_SETUP wine_prefixes)
endfunction()
