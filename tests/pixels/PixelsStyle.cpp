#include "support/ApplicationStyle.h"

namespace {

// The pixels measured are those of the controls the program draws, in its own style.
const auto* style = ::testing::AddGlobalTestEnvironment(new ApplicationStyle);

} // namespace
