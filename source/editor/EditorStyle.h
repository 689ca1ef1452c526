#pragma once

// The window's colours and geometry live with the chrome that the artwork
// layer draws; the editor's files see them through this header.
#include "artwork/WindowStyle.h"
