/*
 * Implements the TEA-family block cipher declared in the header. The constructor turns the key
 * into four words. Process zero-pads the input to whole 8-byte blocks, reads each block as two
 * big-endian words and runs it on its own through EncipherBlock or DecipherBlock. DecipherText
 * then strips low bytes from both ends of the result.
 */
#include "server/wire/tea.h"

namespace mg {

namespace {

uint32_t LoadBigEndian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void StoreBigEndian(uint32_t v, char* p) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

// A key under 16 bytes returns here and leaves key_ at its zero initialisation; bytes after the
// 16th are ignored.
TTea::TTea(std::string_view key) {
  if (key.size() < 16) {
    return;
  }
  for (int w = 0; w < 4; ++w) {
    uint32_t word = 0;
    // Byte 3 of each group is shifted in first and ends up most significant, so bytes 01 02 03 04
    // give the word 0x04030201.
    for (int b = 3; b >= 0; --b) {
      word = (word << 8) | static_cast<unsigned char>(key[w * 4 + b]);
    }
    key_[w] = word;
  }
}

// The round mixes ((x << 4) + k) XOR x, where the published cipher adds x + sum instead.
void TTea::EncipherBlock(uint32_t& left, uint32_t& right) const {
  uint32_t sum = 0;
  for (int round = 0; round < kRounds; ++round) {
    sum += kDelta;
    left += (((right << 4) + key_[0]) ^ right) + ((right >> 5) ^ sum) + key_[1];
    right += (((left << 4) + key_[2]) ^ left) + ((left >> 5) ^ sum) + key_[3];
  }
}

void TTea::DecipherBlock(uint32_t& left, uint32_t& right) const {
  // Deciphering starts from the sum that 32 enciphering rounds reach and undoes each round in
  // reverse order: right before left, and only then does the sum step back.
  uint32_t sum = kDecipherSum;
  for (int round = 0; round < kRounds; ++round) {
    right -= (((left << 4) + key_[2]) ^ left) + ((left >> 5) ^ sum) + key_[3];
    left -= (((right << 4) + key_[0]) ^ right) + ((right >> 5) ^ sum) + key_[1];
    sum -= kDelta;
  }
}

std::string TTea::Process(std::string_view bytes, Direction direction) const {
  // Rounds up to whole blocks, so 9 bytes give 16; the tail past the input keeps the '\0' fill.
  std::string out((bytes.size() + 7) / 8 * 8, '\0');
  bytes.copy(out.data(), bytes.size());
  for (size_t at = 0; at < out.size(); at += 8) {
    auto* block = reinterpret_cast<unsigned char*>(out.data() + at);
    uint32_t left = LoadBigEndian(block);
    uint32_t right = LoadBigEndian(block + 4);
    if (direction == Direction::kEncipher) {
      EncipherBlock(left, right);
    } else {
      DecipherBlock(left, right);
    }
    StoreBigEndian(left, out.data() + at);
    StoreBigEndian(right, out.data() + at + 4);
  }
  return out;
}

std::string TTea::EncipherBytes(std::string_view bytes) const {
  return Process(bytes, Direction::kEncipher);
}

std::string TTea::DecipherBytes(std::string_view bytes) const {
  return Process(bytes, Direction::kDecipher);
}

std::string TTea::DecipherText(std::string_view payload) const {
  std::string text = DecipherBytes(payload);
  size_t end = text.size();
  // The end is trimmed first, so an all-blank text leaves end at 0 and the begin loop never passes
  // it.
  while (end > 0 && IsTrimmed(text[end - 1])) {
    --end;
  }
  size_t begin = 0;
  while (begin < end && IsTrimmed(text[begin])) {
    ++begin;
  }
  return text.substr(begin, end - begin);
}

}  // namespace mg
