#pragma once

#include <string>

#include "engine/DBEngine.h"

// The page's one session (WebSession.cpp) and the text result that every
// exported function leaves for the page to read.
namespace web {

DBEngine& engine();
void setResult(std::string text);

}  // namespace web
