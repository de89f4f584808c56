#pragma once

#include "models/EpisodeItem.h"
#include "models/ItemList.h"

// The episodes; unlike the library's pages it carries no offset or limit.
using EpisodeListResponse = ItemList<EpisodeItem>;
