// Built twice: into the baseline library against the old decoder's headers (which come first on its include
// path), and nowhere else. Without a baseline revision the functions report that there is none.
#include "ppm_baseline.h"

#ifdef QUZ_PPM_BASELINE
#include "unpack/packed_data_pipe.h"
#include "unpack/ppm_model.h"

namespace {

// A revision that decodes runs is timed in runs, as the bench times today's decoder; an older one byte by byte.
// A template, so that the branch the revision lacks is never compiled.
template <typename Model>
bool DecodeAll(Model& model, PackedInput& input, uint8_t* out, size_t count) {
  if constexpr (requires(Model& m, uint8_t* o, uint32_t n) { m.DecodeRun(o, n, 256, n); }) {
    for (uint32_t done = 0, stored = 0; done < count; done += stored) {
      if (model.DecodeRun(out + done, static_cast<uint32_t>(count - done), 256, stored) != Model::RunEnd::Paused)
        return false;
      if (input.reader.bytePos > input.refillBorder) input.RefillInput();
    }
  } else {
    for (size_t i = 0; i < count; i++) out[i] = static_cast<uint8_t>(model.NextByte());
  }
  return true;
}

}  // namespace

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
  return DecodeAll(decoder->model, decoder->input, out, count);
}
#else
BaselinePpmDecoder* NewBaselinePpmDecoder() { return nullptr; }
void DeleteBaselinePpmDecoder(BaselinePpmDecoder*) {}
bool BaselinePpmDecode(BaselinePpmDecoder*, const uint8_t*, size_t, uint8_t*, size_t) { return false; }
#endif
