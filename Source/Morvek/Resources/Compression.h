// Whole-stream compression into one LZ4 block: unpacked size, packed size, then the block.
#pragma once

namespace Morvek
{

class Deserializer;
class Serializer;
class VectorBuffer;

/// Compress the source from its position to its end and write the compressed stream. Fails when the
/// source ends early, is too large for one block, or the destination does not take every byte.
bool WriteCompressedStream(Serializer& dest, Deserializer& source);
/// Read one compressed stream at the source's position and write the decoded bytes. Fails, writing
/// nothing, unless the block decodes to exactly the stated unpacked size; fails when the destination
/// does not take every byte.
bool ReadCompressedStream(Serializer& dest, Deserializer& source);
/// Compress the whole buffer (from its first byte) into a new buffer positioned at 0.
VectorBuffer CompressVectorBuffer(VectorBuffer& source);
/// Decompress the buffer from its first byte into a new buffer positioned at 0.
VectorBuffer DecompressVectorBuffer(VectorBuffer& source);

}
