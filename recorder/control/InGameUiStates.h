#pragma once
// The settings application's in-game interface as the controller drives it:
// hidden (1), drawn into a full-screen game through the desktop texture with
// the game's input held back (2), or shown by the settings application itself
// over the desktop (4). The steps that touch the rest of the host go through
// InGameUiActions, so the transitions can be followed without a pipeline.
#include <cstdint>

namespace Core {

class InGameUiActions {
public:
    virtual ~InGameUiActions() = default;
    // Whether the settings application may draw in games at all.
    virtual bool IsRenderAllowed() = 0;
    // True when the pipelines are preloaded or a preload now succeeds.
    virtual bool Preload() = 0;
    // Drops the desktop record held and takes the current one: false when
    // there is none.
    virtual bool AcquireDesktop() = 0;
    virtual bool HasDesktop() = 0;
    virtual void ReleaseDesktop() = 0;
    // Fills the game record for the held desktop and answers whether the
    // interface may open there; mode: 4 into a capturable full-screen game,
    // else 1.
    virtual bool DescribeGame(int32_t* mode) = 0;
    // The game record to the settings application; inGame as the record's
    // flag. False when no window took it.
    virtual bool SendGameInfo(bool inGame) = 0;
    // The show and hide requests to the settings application; false when no
    // window took them.
    virtual bool PostShow(int32_t mode) = 0;
    virtual bool PostHide() = 0;
    // The draw pipeline's in-game interface region (show, over desktop).
    virtual void SetDesktopRegion(bool show, bool overDesktop) = 0;
    virtual void HideToolbarKeepingDesktop() = 0;
    virtual void EndToast() = 0;
    // Starts the desktop pipeline with desktop-texture rendering when it does
    // not run; true when it runs.
    virtual bool StartDesktopPipeline() = 0;
    virtual void StopDesktopPipelineIfIdle() = 0;
    virtual void BlockGameInput() = 0;
    virtual void UnblockGameInput() = 0;
    virtual void Trim() = 0;
};

class InGameUiStates {
public:
    enum State : int32_t { kHidden = 1, kThroughTexture = 2, kOverDesktop = 4 };
    // Modes of the show request: the plain interface and region selection.
    static constexpr int32_t kPlain = 0;
    static constexpr int32_t kRegionSelection = 52;

    explicit InGameUiStates(InGameUiActions* actions) : actions_(actions) {}

    int32_t State() const { return state_; }

    void Toggle(int32_t mode);
    void Show(int32_t mode);
    void ShowOverDesktop(int32_t mode);
    void ShowWithKzrd(int32_t mode);
    void HideOverDesktop(bool keepDesktop);
    void HideWithKzrd(bool keepDesktop);

private:
    void PostHideLogged();

    InGameUiActions* actions_;
    int32_t state_ = kHidden;
};

} // namespace Core
