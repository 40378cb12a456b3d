// The entry window of a record class as the class drives it (the windows implement it).
#pragma once

namespace fo::business {

class RecordClass;

class RecordWindow {
public:
    virtual ~RecordWindow() = default;
    // Hands the window its object; the window sets the object's indexBouton when it is left
    // (1 after a validated write, 0 otherwise).
    virtual void SetCls(RecordClass* record) = 0;
    // Shows the loaded record; mode is the object's init mode.
    virtual void AfficheDonnees(int mode) = 0;
    // False once the window was closed (by the user or by an error).
    virtual bool isLoaded() const = 0;
    virtual bool isActive() const { return true; }
    virtual void bringToFront() { }
    virtual void close() = 0;
};

} // namespace fo::business
