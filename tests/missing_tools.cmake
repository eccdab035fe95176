# SPDX-License-Identifier: GPL-3.0-or-later
# Stands in for tests whose tools are missing (MISSING names them): in CI (the
# environment variable CI set) that is a failure, elsewhere a skip that says why.
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
  message(FATAL_ERROR "Tests did not run, missing: ${MISSING}. `make deps-test` installs them.")
endif()
message("SKIPPED: tests did not run, missing: ${MISSING}. `make deps-test` installs them.")
