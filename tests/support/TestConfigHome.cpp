// Linked into every test program: before anything else runs, the settings (and
// XDG_CONFIG_HOME of the programs a test starts) point at a temporary folder of the
// program's own, so that no test reads or changes the settings of whoever runs it.
#include "tests/support/TempConfigHome.h"

namespace {

const TempConfigHome kProgramConfigHome;

}  // namespace
