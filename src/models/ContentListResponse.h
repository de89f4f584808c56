#pragma once

#include "models/ContentItem.h"
#include "models/ListPage.h"

// One page of the library.
using ContentListResponse = ListPage<ContentItem>;
