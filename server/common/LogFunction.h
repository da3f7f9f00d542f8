// Where the server writes what an operator should know.
#pragma once

#include <functional>
#include <string_view>

namespace quillmoor::server {

// One line per event.
using LogFunction = std::function<void(std::string_view line)>;

}  // namespace quillmoor::server
