#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <system_error>
#include <unordered_set>

#include "xbase/cdx_impl.h"

namespace xbase {

namespace {

// The entry counts of the root's children; the key count estimated from them and the
// leftmost path below the first of them.
std::uint64_t keyCountEstimate(CdxFile::Impl& m, int tag, std::vector<std::uint64_t>* sizes) {
  const int tree = m.treeOf(tag);
  CdxNode* root = m.rootNode(tree);
  if (root->leaf) return static_cast<std::uint64_t>(root->n);
  const std::vector<std::uint32_t> kids = root->kids;
  if (kids.empty()) return 0;
  std::vector<std::uint64_t> local;
  std::vector<std::uint64_t>& n = sizes ? *sizes : local;
  n.clear();
  bool leaves = false;
  for (std::uint32_t k : kids) {
    const CdxNode* x = m.node(tree, k);
    leaves = x->leaf;
    n.push_back(static_cast<std::uint64_t>(x->n));
  }
  const std::uint64_t entries = std::accumulate(n.begin(), n.end(), std::uint64_t{0});
  if (leaves) return entries;
  // Keys under one entry of a child of the root, from the path through the middle of the
  // middle child; at the level above the leaves, from all the leaves there (one leaf alone,
  // just split or just filled, can be far from the others).
  double per = 1;
  CdxNode* x = m.node(tree, kids[kids.size() / 2]);
  for (int depth = 1; !x->leaf; ++depth) {
    if (depth > kMaxDepth) m.corrupt("tree too deep");
    if (x->kids.empty()) break;
    const std::vector<std::uint32_t> below = x->kids;  // node() may not keep x alive
    const std::size_t mid = below.size() / 2;
    if (m.node(tree, below[mid])->leaf) {
      double keys = 0;
      for (std::uint32_t k : below) keys += std::max(1, m.node(tree, k)->n);
      per *= keys / static_cast<double>(below.size());
      break;
    }
    x = m.node(tree, below[mid]);
    per *= std::max(1, x->n);
  }
  return static_cast<std::uint64_t>(static_cast<double>(entries) * per);
}

}  // namespace

// ---- Cursor --------------------------------------------------------------------------------

bool CdxFile::Cursor::load() {
  Impl& m = *file_->impl_;
  CdxNode* leaf = m.node(m.treeOf(tag_), path_.back().first);
  const int i = path_.back().second;
  const auto kl = static_cast<std::size_t>(m.trees[m.treeOf(tag_)].keyLen);
  key_.assign(leaf->keys.data() + i * kl, kl);
  recno_ = leaf->recs[i];
  valid_ = true;
  generation_ = m.trees[m.treeOf(tag_)].generation;
  return true;
}

// Moves the path to a real entry: forward past the end of a leaf, or backward before its
// start, through the parents.
bool CdxFile::Cursor::settle(bool forward) {
  Impl& m = *file_->impl_;
  const int tree = m.treeOf(tag_);
  for (int guard = 0; !path_.empty(); ++guard) {
    if (guard > 1 << 20) m.corrupt("endless walk");
    CdxNode* x = m.node(tree, path_.back().first);
    int& i = path_.back().second;
    if (i >= 0 && i < x->n) {
      if (x->leaf) return true;
      if (path_.size() > kMaxDepth) m.corrupt("tree too deep");
      CdxNode* child = m.node(tree, x->kids[i]);
      path_.emplace_back(child->off, forward ? 0 : child->n - 1);
      continue;
    }
    path_.pop_back();
    if (path_.empty()) break;
    path_.back().second += forward ? 1 : -1;
  }
  valid_ = false;
  return false;
}

bool CdxFile::Cursor::first() {
  Impl& m = *file_->impl_;
  m.trimCache();
  path_.assign(1, {m.rootOf(m.treeOf(tag_)), 0});
  return settle(true) ? load() : false;
}

bool CdxFile::Cursor::last() {
  Impl& m = *file_->impl_;
  m.trimCache();
  CdxNode* root = m.rootNode(m.treeOf(tag_));
  path_.assign(1, {root->off, root->n - 1});
  return settle(false) ? load() : false;
}

bool CdxFile::Cursor::seek(std::string_view key, std::uint32_t recno) {
  Impl& m = *file_->impl_;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  const int kl = m.trees[tree].keyLen;
  const int klen = std::min(static_cast<int>(key.size()), kl);
  Impl::Step at = m.firstAtLeast(tree, key.data(), klen, recno, &path_);
  if (!at.node) {
    valid_ = false;
    return false;
  }
  return settle(true) ? load() : false;
}

bool CdxFile::Cursor::step(bool forward) {
  Impl& m = *file_->impl_;
  if (!valid_) return false;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  if (generation_ != m.trees[tree].generation) {
    // The tree changed since: find the entry again (or where it was).
    const std::string key = key_;
    const std::uint32_t rec = recno_;
    if (!refresh()) return forward ? false : last();
    if (forward && (key_ != key || recno_ != rec)) return true;
  }
  path_.back().second += forward ? 1 : -1;
  if (!settle(forward)) return false;
  checkOrder(*m.node(tree, path_.back().first), path_.back().second, forward);
  return load();
}

// Keys must keep their order; a broken tree that loops would break it.
void CdxFile::Cursor::checkOrder(const CdxNode& leaf, int i, bool forward) const {
  const int c = std::memcmp(leaf.keys.data() + static_cast<std::size_t>(i) * key_.size(),
                            key_.data(), key_.size());
  const std::uint32_t rec = leaf.recs[i];
  const bool ordered =
      forward ? (c > 0 || (c == 0 && rec > recno_)) : (c < 0 || (c == 0 && rec < recno_));
  if (!ordered) file_->impl_->corrupt("keys out of order");
}

bool CdxFile::Cursor::stepInLeaf(bool forward) {
  Impl& m = *file_->impl_;
  if (!valid_ || path_.empty()) return false;
  const int tree = m.treeOf(tag_);
  if (generation_ != m.trees[tree].generation) return false;
  const CdxNode* leaf = m.nodes.find(path_.back().first);
  const int i = path_.back().second + (forward ? 1 : -1);
  if (!leaf || !leaf->leaf || i < 0 || i >= leaf->n) return false;
  checkOrder(*leaf, i, forward);
  path_.back().second = i;
  return load();
}

// Finds the current entry again when the tree changed since the cursor was placed.
bool CdxFile::Cursor::refresh() {
  Impl& m = *file_->impl_;
  if (!valid_) return false;
  m.trimCache();
  if (generation_ == m.trees[m.treeOf(tag_)].generation) return true;
  const std::string key = key_;
  const std::uint32_t rec = recno_;
  return seek(key, rec);
}

std::uint64_t CdxFile::Cursor::position() {
  Impl& m = *file_->impl_;
  if (!refresh()) return 0;
  const int tree = m.treeOf(tag_);
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t pos = 0;
  for (std::size_t level = 0; level + 1 < path_.size(); ++level) {
    CdxNode* x = m.node(tree, path_[level].first);
    const std::vector<std::uint32_t> kids = x->kids;
    for (int j = 0; j < path_[level].second; ++j)
      pos += m.subtreeCount(tree, kids[static_cast<std::size_t>(j)], static_cast<int>(level) + 1,
                            seen);
  }
  return pos + static_cast<std::uint64_t>(path_.back().second) + 1;
}

bool CdxFile::Cursor::goPosition(std::uint64_t position) {
  Impl& m = *file_->impl_;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  valid_ = false;
  path_.clear();
  if (position == 0) return false;
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t left = position;
  CdxNode* x = m.rootNode(tree);
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) m.corrupt("tree too deep");
    if (x->leaf) {
      if (left > static_cast<std::uint64_t>(x->n)) return false;
      path_.emplace_back(x->off, static_cast<int>(left) - 1);
      return load();
    }
    const std::vector<std::uint32_t> kids = x->kids;
    std::size_t j = 0;
    for (; j < kids.size(); ++j) {
      const std::uint64_t c = m.subtreeCount(tree, kids[j], depth + 1, seen);
      if (left <= c) break;
      left -= c;
    }
    if (j == kids.size()) return false;
    path_.emplace_back(x->off, static_cast<int>(j));
    seen.clear();
    x = m.node(tree, kids[j]);
  }
}

// Below the root's children the subtrees are taken as alike: keys under one entry of a
// child of the root = the product of the entry counts along the path below it.
CdxFile::Cursor::Estimate CdxFile::Cursor::estimate() {
  Impl& m = *file_->impl_;
  if (!refresh()) return {0, keyCountEstimate(m, tag_, nullptr)};
  if (path_.size() <= 2) return {position(), file_->keyCount(tag_)};
  const int tree = m.treeOf(tag_);
  std::vector<std::uint64_t> sizes;
  const std::uint64_t count = keyCountEstimate(m, tag_, &sizes);
  const std::uint64_t entries = std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
  double before = 0;  // entries of the root's children before the path's
  for (int j = 0; j < path_[0].second && j < static_cast<int>(sizes.size()); ++j)
    before += static_cast<double>(sizes[static_cast<std::size_t>(j)]);
  before += path_[1].second;
  double f = 0, scale = 1;
  for (std::size_t level = 2; level < path_.size(); ++level) {
    const int n = std::max(1, m.node(tree, path_[level].first)->n);
    scale /= n;
    f += path_[level].second * scale;
  }
  const double per = entries ? static_cast<double>(count) / static_cast<double>(entries) : 0;
  const auto pos = static_cast<std::uint64_t>((before + f) * per) + 1;
  return {std::min(pos, std::max<std::uint64_t>(count, 1)), count};
}

bool CdxFile::Cursor::goEstimate(std::uint64_t position, std::uint64_t count) {
  Impl& m = *file_->impl_;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  CdxNode* root = m.rootNode(tree);
  if (root->leaf || root->kids.empty() || m.node(tree, root->kids[0])->leaf)
    return goPosition(position);
  valid_ = false;
  path_.clear();
  if (position == 0 || count == 0) return false;
  std::vector<std::uint64_t> sizes;
  keyCountEstimate(m, tag_, &sizes);
  root = m.rootNode(tree);
  const std::uint64_t entries = std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
  double rest = static_cast<double>(std::min(position, count) - 1) / static_cast<double>(count) *
                static_cast<double>(entries);
  std::size_t j = 0;
  for (; j + 1 < sizes.size() && rest >= static_cast<double>(sizes[j]); ++j)
    rest -= static_cast<double>(sizes[j]);
  if (j >= root->kids.size()) return false;
  path_.emplace_back(root->off, static_cast<int>(j));
  CdxNode* x = m.node(tree, root->kids[j]);
  for (int depth = 1;; ++depth) {
    if (depth > kMaxDepth) m.corrupt("tree too deep");
    const int n = std::max(1, x->n);
    const int i = std::clamp(static_cast<int>(rest), 0, n - 1);
    rest = std::clamp(rest - i, 0.0, 1.0);
    path_.emplace_back(x->off, i);
    if (x->leaf) return x->n > 0 ? load() : settle(true) && load();
    if (static_cast<std::size_t>(i) >= x->kids.size()) m.corrupt("interior page without entries");
    x = m.node(tree, x->kids[static_cast<std::size_t>(i)]);
    rest *= std::max(1, x->n);
  }
}

bool CdxFile::Cursor::next() {
  return step(true);
}
bool CdxFile::Cursor::prev() {
  return step(false);
}

}  // namespace xbase
