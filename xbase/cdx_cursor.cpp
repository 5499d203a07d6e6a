#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "xbase/cdx_impl.h"

namespace xbase {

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

bool CdxFile::Cursor::next() {
  return step(true);
}
bool CdxFile::Cursor::prev() {
  return step(false);
}

}  // namespace xbase
