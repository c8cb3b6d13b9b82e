#pragma once
// Resource ids of the zelvane executable.

#define IDI_APP_ICON 101
