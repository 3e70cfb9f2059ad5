#pragma once
// The helper library of the screens, one header per group.
#include "shell/UtilityValues.h"
#include "shell/UtilityNames.h"
#include "shell/UtilityLookups.h"
#include "shell/UtilityChoices.h"
#include "shell/UtilityForms.h"
#include "shell/UtilityDialogs.h"
#include "shell/UtilityDates.h"
#include "shell/UtilitySlipNo.h"
