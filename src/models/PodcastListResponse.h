#pragma once

#include "models/ItemList.h"
#include "models/PodcastItem.h"

// The podcasts, of all episodes or of one; no offset or limit.
using PodcastListResponse = ItemList<PodcastItem>;
