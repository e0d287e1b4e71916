#pragma once

// The engine hands texts to the driver, and takes them back, through the platform's wrapper.
#include "BStr.h"

using platform::TakeText;
using platform::TWideText;
