// The game toolkit DARU20: graphics, PCX pictures, palette, the extended-
// memory store, the keyboard handler, the tick timer, the mouse layer and the
// capture and stretch routines, written on the emulated PC (platform/pc.h).
#pragma once

#include "capture.h"
#include "graphics.h"
#include "keyboard.h"
#include "mouse.h"
#include "palette.h"
#include "pcx.h"
#include "session.h"
#include "timer.h"
#include "xms.h"
