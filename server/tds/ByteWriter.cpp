#include "server/tds/ByteWriter.h"

namespace quillmoor::tds {

void ByteWriter::Enlarge(size_t count) { room_.resize(std::max(2 * room_.size(), size_ + count)); }

}  // namespace quillmoor::tds
