// Built twice: into the baseline library against the old decoder's headers (which come first on its include
// path), and nowhere else. Without a baseline revision the functions report that there is none.
#include "ppm_baseline.h"

#ifdef QUZ_PPM_BASELINE
#include "unpack/packed_data_pipe.h"
#include "unpack/ppm_model.h"

struct BaselinePpmDecoder {
  PpmModel model;
  PackedDataPipe pipe;
  PackedInput input;
};

BaselinePpmDecoder* NewBaselinePpmDecoder() {
  BaselinePpmDecoder* decoder = new BaselinePpmDecoder;
  decoder->input.pipe = &decoder->pipe;
  return decoder;
}

void DeleteBaselinePpmDecoder(BaselinePpmDecoder* decoder) { delete decoder; }

bool BaselinePpmDecode(BaselinePpmDecoder* decoder, const uint8_t* packed, size_t packedSize, uint8_t* out,
                       size_t count) {
  decoder->pipe.InputFromMemory(packed, static_cast<int64_t>(packedSize));
  decoder->input.Restart();
  decoder->input.RefillInput();
  int escapeByte = 2;
  if (!decoder->model.StartBlock(decoder->input, escapeByte)) return false;
  for (size_t i = 0; i < count; i++) out[i] = static_cast<uint8_t>(decoder->model.NextByte());
  return true;
}
#else
BaselinePpmDecoder* NewBaselinePpmDecoder() { return nullptr; }
void DeleteBaselinePpmDecoder(BaselinePpmDecoder*) {}
bool BaselinePpmDecode(BaselinePpmDecoder*, const uint8_t*, size_t, uint8_t*, size_t) { return false; }
#endif
