#pragma once
// The helper library of the screens, one header per group.
#include "shell/UtilityValues.h"
