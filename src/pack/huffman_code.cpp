/*
 * Turns symbol counts into Huffman code lengths under a limit, and lengths into canonical codes.
 * The lengths are leaf depths of a plain tree, rebuilt from flattened weights until the deepest
 * leaf fits.
 */
#include "pack/huffman_code.h"

#include <algorithm>
#include <vector>

namespace {

// Depths of a plain Huffman tree over the used symbols, built with two queues over the sorted leaves.
int TreeDepths(const std::vector<std::pair<uint64_t, uint16_t>>& leaves, std::vector<int>& depth) {
  const size_t n = leaves.size();
  std::vector<uint64_t> weight(2 * n);
  std::vector<size_t> parent(2 * n, 0);
  for (size_t i = 0; i < n; i++) weight[i] = leaves[i].first;
  // Nodes below n are leaves, the rest inner nodes. Inner weights arise in rising order, so the
  // lighter queue head is the lightest node left; ties take the leaf, which keeps the tree
  // shallow.
  size_t leaf = 0, inner = n, next = n;
  auto take = [&]() {
    if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (next < 2 * n - 1) {
    const size_t a = take();
    const size_t b = take();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = next;
    next++;
  }
  std::vector<int> nodeDepth(2 * n - 1, 0);
  int longest = 0;
  // A parent's index is above its children's, so going down from the root at 2n-2 finds its depth
  // ready.
  for (size_t k = 2 * n - 2; k-- > 0;) {
    nodeDepth[k] = nodeDepth[parent[k]] + 1;
    if (k < n) longest = std::max(longest, nodeDepth[k]);
  }
  depth.assign(nodeDepth.begin(), nodeDepth.begin() + static_cast<ptrdiff_t>(n));
  return longest;
}

}  // namespace

void BuildCodeLengths(const uint32_t* counts, size_t count, int maxLength, uint8_t* lengths) {
  std::vector<std::pair<uint64_t, uint16_t>> leaves;
  for (size_t s = 0; s < count; s++) {
    lengths[s] = 0;
    if (counts[s] != 0) leaves.push_back({counts[s], static_cast<uint16_t>(s)});
  }
  if (leaves.empty()) return;
  if (leaves.size() == 1) {
    lengths[leaves[0].second] = 1;
    return;
  }
  std::vector<int> depth;
  // Counts 1, 1, 2, 4 with limit 2 give depth 3, flatten to 1, 1, 1, 3 (still 3), then to four 1s:
  // depth 2. This ends only if at most 2^maxLength symbols are used.
  for (;;) {
    std::sort(leaves.begin(), leaves.end());
    if (TreeDepths(leaves, depth) <= maxLength) break;
    // Flatter weights give a shallower tree; rare symbols lose a little, the limit holds.
    for (auto& leaf : leaves) leaf.first = (leaf.first >> 1) | 1;
  }
  for (size_t i = 0; i < leaves.size(); i++) lengths[leaves[i].second] = static_cast<uint8_t>(depth[i]);
}

void BuildCanonicalCodes(const uint8_t* lengths, size_t count, uint16_t* codes) {
  uint32_t lengthCount[16] = {};
  for (size_t s = 0; s < count; s++) lengthCount[lengths[s]]++;
  // Unused symbols must not shift the first code. Lengths 2, 1, 3, 3 give first codes 0, 2, 6,
  // hence codes 10, 0, 110, 111.
  lengthCount[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len < 16; len++) {
    code = (code + lengthCount[len - 1]) << 1;
    next[len] = code;
  }
  for (size_t s = 0; s < count; s++) {
    codes[s] = lengths[s] != 0 ? static_cast<uint16_t>(next[lengths[s]]++) : 0;
  }
}
