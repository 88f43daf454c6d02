// A desktop service that tests can replace: the program's own implementation unless a
// stand-in is installed. The installer keeps ownership of the stand-in.
#pragma once

namespace platform {

template <typename Interface> class Seam {
public:
    explicit Seam(Interface& standard) : standard_(standard) {}

    // nullptr goes back to the program's own implementation.
    void Install(Interface* replacement) { installed_ = replacement; }
    Interface* Installed() const { return installed_; }
    Interface& Current() const { return installed_ != nullptr ? *installed_ : standard_; }

private:
    Interface& standard_;
    Interface* installed_ = nullptr;
};

} // namespace platform
