#pragma once

// Window-manager dumps as a phone's "dumpsys window" prints them, cut to the
// lines around the focus, for the fake adb's phone record ("dumpsysWindow").
namespace DumpsysSamples {

// Focus on an activity window; the activity is written relative to its package.
inline constexpr char kCurrentFocus[] =
    "WINDOW MANAGER WINDOWS (dumpsys window windows)\n"
    "  Window #4 Window{9f3a2c1 u0 com.example.shop/com.example.shop.MainActivity}:\n"
    "    mDisplayId=0 rootTaskId=42 mSession=Session{5b1e7d0 12345:u0a10234} mClient=android.os.BinderProxy@1c2d3e4\n"
    "  mCurrentFocus=Window{9f3a2c1 u0 com.example.shop/.MainActivity}\n"
    "  mFocusedApp=ActivityRecord{77aa001 u0 com.example.shop/.MainActivity t42}\n";

// No window has focus (an app starting), only the focused app names it.
inline constexpr char kFocusedAppOnly[] =
    "WINDOW MANAGER WINDOWS (dumpsys window windows)\n"
    "  mCurrentFocus=null\n"
    "  mFocusedApp=ActivityRecord{1b2c3d4 u0 org.example.mail/org.example.mail.ui.InboxActivity t7}\n";

// Neither line names an app (screen off, keyguard only).
inline constexpr char kNoFocus[] =
    "WINDOW MANAGER WINDOWS (dumpsys window windows)\n"
    "  Window #0 Window{aa11bb2 u0 NotificationShade}:\n"
    "  mCurrentFocus=null\n"
    "  mFocusedApp=null\n";

} // namespace DumpsysSamples
