/*
 * Maps message ids to what a notification needs: whether it is shown, its category, the page it
 * opens and its text. The functions keep no state; whatever varies comes in through MessageInputs,
 * and an empty text is the signal that a message cannot be shown with those inputs. IsKnown joins
 * the id list with GetMessageText, so it follows the parameters as well as the id. The same ids
 * are spelled out in several separate places, so a new message needs an entry in IsListed and a
 * text in GetMessageText, and, where the defaults do not suit, one in the toast set, GetCategory
 * and GetAppId.
 */
#include "NotificationMessages.h"

#include <QCoreApplication>

#include "ComponentId.h"
#include "Logger.h"

namespace Runtime::NotificationMessages {

namespace {

// The English text is itself the lookup key, so changing a literal by even one character detaches
// it from its existing translations. Without a translation, Qt returns the English text.
QString Tr(const char* text) { return QCoreApplication::translate("Runtime::Notifications", text); }

// The first parameter as a decimal 32-bit integer.
bool FirstParameter(const MessageInputs& in, int* value) {
    // On failure value is left untouched, so callers must test the result before using it.
    if (in.parameters.isEmpty()) return false;
    bool ok = false;
    const qlonglong v = in.parameters.first().toLongLong(&ok, 10);
    // Parsed as 64 bits first so that the range can be checked before narrowing: "3000000000"
    // parses but is refused here, not wrapped to a negative number.
    if (!ok || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

// Messages 100, 102 and 505: a parameter that is no number gives this text.
QString NumberedChoice(const MessageInputs& in, std::initializer_list<std::pair<int, const char*>> choices) {
    // Three cases are kept apart. No parameter gives an empty text, a parameter that is no number
    // gives a fixed text and a log entry, and a number without a choice gives an empty text. For
    // message 102, "1" selects the first text, "abc" the fixed one and "2" nothing. Because the
    // fixed text is not empty, IsKnown accepts the message in that case.
    if (in.parameters.isEmpty()) return QString();
    int p = 0;
    if (!FirstParameter(in, &p)) {
        Core::Logger::LogError(Core::notifications_runtime_component,
                               L"Invalid argument has been passed in OWB Meaasge");
        return Tr("Invalid OLM message from Zvv(Expected 0/1)");
    }
    for (const auto& [value, text] : choices)
        if (value == p) return Tr(text);
    return QString();
}

// Used by messages 105 and 106. Messages 101 and 214 choose their product wording themselves, so a
// change of name has to be made there too.
QString SettingsName(const MessageInputs& in) {
    return in.workstation ? Tr("Valtor Pro and Qvx Halvorn Settings") : Tr("Valtor Settings");
}

} // namespace

// Has to agree with the cases of GetMessageText: an id with a text but absent here is refused by
// IsKnown, and an id listed here without a text is refused as well. 107 is in neither.
bool IsListed(int id) {
    return (id >= 29 && id <= 31) || id == 35 || id == 50 || id == 51 || id == 59 || id == 60 || id == 62 || id == 63 ||
           (id >= 71 && id <= 74) || (id >= 100 && id <= 106) || (id >= 108 && id <= 110) || (id >= 201 && id <= 216) ||
           (id >= 501 && id <= 505);
}

// A subset of IsListed. The listed ids left out are 35, 59, 60, 71 to 74, 102 and 504. The
// parameters are not looked at, so an id in this set can still have an empty text.
bool IsInToastSet(int id) {
    return (id >= 29 && id <= 31) || id == 50 || id == 51 || id == 62 || id == 63 || id == 100 || id == 101 ||
           (id >= 103 && id <= 106) || (id >= 108 && id <= 110) || (id >= 201 && id <= 216) ||
           (id >= 501 && id <= 503) || id == 505;
}

// Builds the whole text just to see whether it is empty, so the log entries GetMessageText writes
// for some ids appear on this call too. Message 216 with parameter "1" is known; with "3" its text
// is empty and it is not.
bool IsKnown(int id, const MessageInputs& inputs) { return IsListed(id) && !GetMessageText(id, inputs).isEmpty(); }

// The result is already translated, so it is meant for display: comparing it with the English word
// fails in another language.
QString GetCategory(int id) {
    switch (id) {
    case 29:
    case 30:
    case 31:
    case 50:
    case 51:
    case 62:
    case 63:
    case 71:
    case 73:
    case 100:
    case 103:
    case 104:
    case 110:
    case 201:
    case 203:
    case 204:
    case 205: return Tr("Error");
    case 35:
    case 59:
    case 72:
    case 74:
    case 101:
    case 102:
    case 202:
    case 206:
    case 208:
    case 210:
    case 502: return Tr("Warning");
    // Also reached by ids outside the list, so "General" does not show that an id exists. Listed
    // ids such as 60 and 109 get their category here.
    default: return Tr("General");
    }
}

// Like GetCategory, this does not check the list: 0 is returned for an unlisted id as well as for
// a listed message without a page.
int GetAppId(int id) {
    switch (id) {
    case 105:
    case 106: return 47;
    case 214: return 52;
    case 502: return 13;
    default: return 0;
    }
}

// Parameters are checked only in the cases that use them; the other messages ignore whatever
// parameters are passed along. The caller must therefore supply inputs that belong to this id.
QString GetMessageText(int id, const MessageInputs& in) {
    switch (id) {
    case 29:
        return Tr("The system has detected a link failure and cannot set the requested resolution and refresh rate. "
                  "Your display might not support the requested resolution or there may be an issue with the cable "
                  "connecting the display to your computer.");
    case 30:
        return Tr("The system was unable to maintain the requested resolution and refresh rate on your DisplayPort™ "
                  "display. This may be due to an issue with the cable connecting the display to your computer.\nA "
                  "lower refresh rate has been automatically selected.");
    case 31:
        return Tr(
            "The system has detected a problem with the connection between your computer and the DisplayPort™ display "
            "that will prevent you from using the highest resolutions and/or refresh rates.\nFor more information.");
    case 35:
        return Tr("The audio portion of HDMI is not working properly. The Qvx DVI-HDMI dongle currently attached is "
                  "not designed for this display adapter. To enable audio, connect an audio cable to the back of the "
                  "\"audio-in\" panel found on your display.");
    case 50:
        return Tr("The maximum number of displays that can be supported per DisplayPort connector has been exceeded. "
                  "To use the display you just plugged in, first disconnect another display or move the current "
                  "display to another connector.");
    case 51:
        return Tr("A display capable of DisplayPort v1.2 data rates and multi-streaming is currently connected to a "
                  "connector that does not support DisplayPort v1.2. Therefore, only DisplayPort v1.1a features are "
                  "supported. For example, only the first display in a daisy chain will be enabled.");
    case 59:
        // Without a GPU to name there is nothing to report, and the empty text makes IsKnown
        // reject the message.
        if (!in.hasGpu) return QString();
        // The first arg fills %1 and the second %2: the name "Card" on bus 1 gives "<Card 1>".
        return Tr("A new error has been detected for <%1 %2>.").arg(in.adapterName).arg(in.adapterBus);
    case 60:
        return Tr(
            "Error correction has been enabled for all graphics processors in your Qvx Tandemrix™ Pro configuration.");
    case 62:
        return Tr("Protected Content Playback is not supported in this cross GPU clone display mode configuration. To "
                  "play protected content, please change the configuration to extended desktop.");
    case 63:
        return Tr("Protected Content Playback is currently active, cross GPU clone display mode configuration is not "
                  "allowed.");
    case 71:
        return Tr("The Qvx Tandemrix internal bridge interconnects linking your graphics cards together are not "
                  "properly attached. Both bridge interconnects must be attached. For more information, see the user's "
                  "guide for your graphics card.");
    case 72:
        return Tr("Qvx Tandemrix supports only the RGB color space, which is not supported by your current display "
                  "(most likely TV or component video). Make sure you use a display that supports the RGB color space "
                  "(for example, CRT, DFP, or LCD).");
    case 73: return Tr("Please reconfigure Qvx Tandemrix as the link between your GPUs is broken.");
    case 74:
        return Tr("Qvx Tandemrix and Memrelay technologies are designed to work independently of each other. Please "
                  "disable Memrelay to re-enable Qvx Tandemrix.");
    case 100:
        return NumberedChoice(
            in, {{0, "Qvx Tandemrix cannot be enabled because certain 3D applications are running or no communication "
                     "channel canbe established to the motherboard.\nMake sure that you close all 3D applications or "
                     "use another slot on themotherboard for your graphics card, if possible."},
                 {1, "Qvx Valtor Ambrel cannot be enabled because certain 3D applications are running or no "
                     "communication channel can be established to the motherboard. Make sure that you close all 3D "
                     "applications or use another slot on the motherboard for your graphics card, if possible."}});
    case 101:
        // Stricter than the other messages, which read the first parameter and ignore the rest:
        // none, or two or more, gives an empty text.
        if (in.parameters.size() != 1) return QString();
        // Both values go into a single arg call, which replaces the markers in one pass. With two
        // chained calls, a "%2" inside the application's name would be taken for the second
        // marker.
        return Tr("The application %1 uses 3D graphics and/or video but is not currently associated with a specific "
                  "graphics processor. Use %2 to select a processor for the application.")
            .arg(QString::fromUtf8(in.parameters.first()), in.workstation
                                                               ? Tr("Valtor Pro and Qvx Halvorn Advanced Settings")
                                                               : Tr("Valtor Additional Settings"));
    case 102:
        return NumberedChoice(in, {{1, "You have enabled a display that supports audio playback. Default audio and "
                                       "communication device settings may have changed."},
                                   {0, "You have disabled a display that supports audio playback. Default audio and "
                                       "communication device settings may have changed."}});
    case 103:
        return Tr("The custom resolution settings are not compatible with this display. Reconfigure your settings and "
                  "try again.");
    case 104: return Tr("Invalid/Incomplete EDID selected. Please select a valid EDID.");
    case 105:
        return Tr("%1 has detected that one or more high-DPI panels are connected to your system. Enabling Vastrez "
                  "will increase your resolution and allow you to customize DPI settings.")
            .arg(SettingsName(in));
    case 106:
        return Tr("You have connected a Qvx Adaptrix™ technology(or DP Adaptive-Sync) supported monitor. Use %1 to "
                  "enable Adaptrix™ technology (or DP Adaptive-Sync).")
            .arg(SettingsName(in));
    case 108:
        // Written whenever the text is built, so one message can leave several entries, for
        // example one from IsKnown and another when the text is fetched for display.
        Core::Logger::LogError(Core::notifications_runtime_component, L"QK_EVENT_OLM_108 msg is received");
        return Tr("You must restart your computer before the new settings will take effect.\n\nDo you want to restart "
                  "your computer now?");
    case 109: return Tr("New Valtor Software updates are available.");
    case 110: return Tr("Compatibility checker offline or Internet connection is unavailable.");
    case 201: return Tr("Low disk space detected ");
    case 202: return Tr("No disk space left ");
    case 203: return Tr("No network detected ");
    case 204: return Tr("Network speed to slow ");
    case 205: return Tr("Server not responding ");
    case 206: return Tr("Desktop privacy is on ");
    case 207: return Tr("webcam connected ");
    case 208: return Tr("webcam not detected ");
    case 209: return Tr("webcam disconnected  ");
    case 210: return Tr("microphone not detected ");
    case 211: return Tr("microphone disconnected  ");
    case 212: return Tr("microphone connected  ");
    // The recorder's text goes in front untranslated, and the leading space of " File saved "
    // separates the two. If the recorder's text is empty, the message still has a text and stays
    // known.
    case 213: return in.recorderText + Tr(" File saved ");
    case 214:
        // As in 213, the recorder's text comes first, but here no separator is added: any space or
        // line break between the two has to be at the end of recorderText.
        return in.recorderText +
               (in.workstation
                    ? Tr("Valtor Pro Kinrec has been successfully installed and can be enabled in Valtor Pro Settings.")
                    : Tr("Valtor Kinrec has been successfully installed and can be enabled in Valtor Settings."));
    case 215: return Tr("Press '%1' to access the Valtor Overlay for in-game configuration.").arg(in.overlayHotkeyText);
    case 216: {
        // A missing parameter is passed over silently, while one that is no number is logged. Both
        // end in an empty text, unlike NumberedChoice, which shows a fixed text for the latter.
        if (in.parameters.isEmpty()) return QString();
        int p = 0;
        if (!FirstParameter(in, &p)) {
            Core::Logger::LogError(Core::notifications_runtime_component,
                                   L"Invalid  result message due to opt-in of Qvx User Experience Program.");
            return QString();
        }
        if (p == 1) return Tr("You have successfully installed the Qvx User Experience Program.");
        if (p == 2) return Tr("Failed to install Qvx User Experience Program.");
        // A valid number other than 1 or 2, such as "0", gives no text and no log entry.
        return QString();
    }
    case 501:
        return Tr("For improved battery life, it is recommended that you update your Windows to the power saver mode");
    case 502: return Tr("Your GPU has exceeded its temperature threshold limits");
    case 503: return Tr("Default Valtor Tunedek settings have been restored due to an unexpected system failure.");
    case 504:
        return Tr("In order to enable MGPU-YKD, your system needs to have two or more identical Valtor Pro ZK level "
                  "Workstation graphics cards installed along with the M770 Synchronization Module.");
    case 505:
        // Parameter 2 is the case without a restart: it carries only the advice on power and fan
        // speed, which 1 adds to its restart notice. "0" matches no choice and gives an empty
        // text.
        return NumberedChoice(in, {{1, "AutoOC requires a system reboot to enable. Please note the AutoOC feature can "
                                       "perform better if you increase power and fan speed in Valtor Tunedek."},
                                   {2, "Please note the AutoOC feature can perform better if you increase power and "
                                       "fan speed in Valtor Tunedek."},
                                   {3, "AutoOC requires a system reboot to disable."}});
    // IsKnown does not get here for an unlisted id, since it tests the list first; a direct call
    // with such an id, 107 for instance, does.
    default: return QString();
    }
}

} // namespace Runtime::NotificationMessages
