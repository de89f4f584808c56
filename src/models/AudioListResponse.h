#pragma once

#include "models/AudioItem.h"
#include "models/ListPage.h"

// A list of audio renderings.
using AudioListResponse = ListPage<AudioItem>;
