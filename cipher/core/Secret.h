// Text that holds a password or anything made from one, wiped when it goes away.
//
// A std::string leaves its old buffers behind as it grows and its last one when it is
// freed, and a short one keeps its characters inside the object itself. SecretString
// wipes every buffer it gives back; SecretText wraps one and also wipes its own storage
// on destruction and after a move, so that no path out of a run leaves a copy behind.
#pragma once

#include <sodium.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace CryptMod {

// An allocator that wipes memory before it gives it back.
template <class T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        sodium_memzero(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Wipes all of a string's storage, not only its current text, and empties it: a short
// text lives in the object itself, and a moved-from or shortened one keeps its old
// characters there.
template <class String> void WipeStorage(String& text) noexcept {
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            Wipe();
            text_ = std::move(other.text_);
            other.Wipe();
        }
        return *this;
    }
    ~SecretText() { Wipe(); }

    SecretString& str() { return text_; }
    const SecretString& str() const { return text_; }
    std::string_view view() const { return {text_.data(), text_.size()}; }
    const unsigned char* bytes() const {
        return reinterpret_cast<const unsigned char*>(text_.data());
    }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    friend bool operator==(const SecretText& a, std::string_view b) { return a.view() == b; }

private:
    void Wipe() noexcept { WipeStorage(text_); }
    SecretString text_;
};

} // namespace CryptMod
