// Identifiers of the executable's resources.
#pragma once

#define IDI_APP_ICON 101
