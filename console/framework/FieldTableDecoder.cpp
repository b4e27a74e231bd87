// The second half of the field table: the decoder's output, network and pull settings, its
// status fields, the audio-source and output-override fields, the LUT slots and the capture
// fields of the source page. Override values: sizes as width * 10000 + height, rates in
// thousandths of a frame per second.
#include "FieldTable.h"

#include <string>
#include <vector>

// The first text is the field's own name and the third the service's tag. They match here but not
// everywhere, so one cannot stand in for the other.
PresetField_ZERO_ONE pf_standby_video("standby_video", "Standby Video", "standby_video", 0);
// These delays repeat kStandbyDelays in FieldConverters.cpp, where the position picks the action
// number: 25 is at position 6 and gives 5309. A delay added here alone would be sent as ordinal 0,
// the action for one second.
std::vector<int> pf_standby_delay_iv = {1, 2, 5, 10, 15, 20, 25, 30, 60};
// Values and labels pair up by position, so both lists need the same length and order. Globals of
// one source file are constructed from top to bottom, so the lists must stay above the field whose
// constructor receives them.
std::vector<std::string> pf_standby_delay_lv = {"1 second", "2 seconds", "5 seconds", "10 seconds", "15 seconds",
    "20 seconds", "25 seconds", "30 seconds", "60 seconds"};
PresetField_SUB_INT pf_standby_delay("standby_delay", "Standby Delay", "standby_delay", 1, pf_standby_delay_iv,
    pf_standby_delay_lv);
// The name "dec_latency" and the tag "latency" differ here, so a search for one does not find the
// other.
PresetField_ZERO_ONE pf_dec_latency("dec_latency", "Latency Control", "latency", 0);
PresetField_ZERO_ONE pf_show_audio("show_audio", "Show Audio", "show_audio", 0);
PresetField_ZERO_ONE pf_show_timer("show_timer", "Show Timer", "show_timer", 0);
std::vector<int> pf_sdi_output_iv = {0, 1, 2};
std::vector<std::string> pf_sdi_output_lv = {"Single Link SDI", "Dual Link SDI", "Quad Link SDI"};
PresetField_SUB_INT pf_sdi_output("sdi_output", "SDI Output", "SDILink", 0, pf_sdi_output_iv, pf_sdi_output_lv);
std::vector<int> pf_sdi_out_bits_iv = {8, 10, 12};
std::vector<std::string> pf_sdi_out_bits_lv = {"8 bit", "10 bit", "12 bit"};
PresetField_SUB_INT pf_sdi_out_bits("sdi_output", "SDI Bit Depth", "videooutbits", 0, pf_sdi_out_bits_iv,
    pf_sdi_out_bits_lv);
PresetField_ZERO_ONE pf_HDR_over_HDMI("HDR_OVER_HDMI", "HDR over HDMI", "HDR_HDMI", 0);
// The same numbers and labels appear again in pf_orvel_dolby_vsout, which reads the same tag. A
// new output mode has to be added to both pairs of lists, or the setting and the status would
// differ.
std::vector<int> pf_dolby_vs_output_iv = {0, 1, 2};
std::vector<std::string> pf_dolby_vs_output_lv = {"OFF", "Tunneling", "CMU"};
PresetField_SUB_INT pf_dolby_vs_output("dolby_vs_output", "Dolby Vision Output", "DolbyTunneling", 0,
    pf_dolby_vs_output_iv, pf_dolby_vs_output_lv);
PresetField_ZERO_ONE pf_force_no_meta("ForceNoMeta", "Show No Meta", "ForceNoMeta", 0);
PresetField_ZERO_ONE pf_dolby_uhd_only("DolbyUHDonly", "DCI 4K to UHD", "DolbyUHDonly", 0);
// The numbers have gaps: 2 and 4 are not offered, and "P3 D65" is 5 although it stands at position
// 3. A list position must therefore not be sent as the value.
std::vector<int> pf_force_colorspace_iv = {0, 1, 3, 5};
std::vector<std::string> pf_force_colorspace_lv = {"OFF", "Rec.709", "Rec.2020", "P3 D65"};
PresetField_SUB_INT pf_force_colorspace("force_colorspace", "Color Space", "ForceColorSpace", 0,
    pf_force_colorspace_iv, pf_force_colorspace_lv);
// OFF is -1 because 0 already means "Full Range", so a test for zero would not detect the
// switched-off state.
std::vector<int> pf_force_rangeinput_iv = {-1, 0, 1};
std::vector<std::string> pf_force_rangeinput_lv = {"OFF", "Full Range", "Video Level"};
PresetField_SUB_INT pf_force_rangeinput("force_rangeinput", "Video Levels", "ForceRangeInput", -1,
    pf_force_rangeinput_iv, pf_force_rangeinput_lv);
// As with the video levels, -1 is OFF and 0 is a real choice, "SDR CTA.861". The default of -1
// therefore leaves the override off.
std::vector<int> pf_force_oetf_iv = {-1, 0, 1, 2};
std::vector<std::string> pf_force_oetf_lv = {"OFF", "SDR CTA.861", "HDR CTA.861", "PQ SMPTE-2084"};
PresetField_SUB_INT pf_force_oetf("force_oetf", "OETF", "ForceTransFunc", -1, pf_force_oetf_iv, pf_force_oetf_lv);
// Both mastering limits are text fields with text defaults; an integer field could not hold a
// value such as 0.005.
PresetField pf_ForceMasterMin("ForceMasterMin", "Master Min", "ForceMasterMin", "0.005");
PresetField pf_ForceMasterMax("ForceMasterMax", "Master Max", "ForceMasterMax", "500");
std::vector<int> pf_dec_net_iv = {0, 1};
std::vector<std::string> pf_dec_net_lv = {"IP", "IP Multicast"};
PresetField_SUB_INT pf_dec_net("dec_net", "IP Mode", "dec_net", 0, pf_dec_net_iv, pf_dec_net_lv);
PresetField pf_dec_mip("MulticastIP", "Multicast IP", "MulticastIP", "127.0.0.1");
PresetField_ONOFF pf_autojitter("autojitter", "Auto Jitter", "network::autojitter", 0);
PresetField_INT pf_autojitter_to("autojitter_to", "Timeout (sec)", "autojittertimeout", 0);
PresetField_INT pf_dec_net_jitter("dec_net_jitter", "Jitter", "jitter", 0);
PresetField_INT pf_dec_net_jitter2("dec_net_jitter2", "Jitter 2", "jitter2", 0);
// The tag "port" is used again by pf_orvel_port, which shows the port among the status fields.
// Here it is an integer with a numeric default, there a text that starts empty.
PresetField_INT pf_dec_port("dec_port", "Port", "port", 1770);
// Just one mode is listed, 0 for "Custom", which is also the default.
std::vector<int> pf_pulldec_sv_iv = {0};
std::vector<std::string> pf_pulldec_sv_lv = {"Custom"};
PresetField_SUB_INT pf_pulldec_sv("pulldec_sv", "Mode", "pulldec_sv", 0, pf_pulldec_sv_iv, pf_pulldec_sv_lv);
PresetField pf_pulldec_ipv4("pulldec_ipv4", "IPv4", "pulldec_ipv4", "127.0.0.1");
PresetField_INT pf_pulldec_port("pulldec_port", "Port", "pulldec_port", 1770);
PresetField pf_pulldec_user("pulldec_user", "Login", "pulldec_user", "");
// The tag "pulldec_pwd" also stands in kSecretTags in EncCmdMask.cpp, which decides by tag what is
// printed as asterisks. If the tag changes here it has to change there too, or the password would
// appear in printed commands and answers.
PresetField pf_pulldec_pwd("pulldec_pwd", "Password", "pulldec_pwd", "");
PresetField pf_pulldec_drm("pulldec_drm", "Group/DRM", "pulldec_drm", "");
PresetField pf_pulldec_rep("pulldec_rep", "Reporter", "pulldec_rep", "");
PresetField pf_pulldec_prod("pulldec_prod", "Producer", "pulldec_prod", "");
// Unlike pf_dec_net, which offers two modes numbered 0 and 1, this status counts five from 0 for
// "DISABLED". The two numberings are separate: 1 is "IP Multicast" there and "Unicast" here.
std::vector<int> pf_ipmode_ro_iv = {0, 1, 2, 3, 4};
std::vector<std::string> pf_ipmode_ro_lv = {"DISABLED", "Unicast", "Server", "Multicast", "Session"};
PresetField_SUB_INT_RO pf_ipmode_ro("ipmode_ro", "IpMode", "IpMode", 0, pf_ipmode_ro_iv, pf_ipmode_ro_lv);
// The status fields from here on use the _RO classes and mostly tags below "INFO::". Their last
// argument is an empty text, except in the numbered ones, which take 0.
PresetField_RO pf_orvel_video("orvel_video", "Video", "INFO::VIDEO", "");
PresetField_RO pf_orvel_decip("orvel_decip", "Decoder IP", "INFO::IP", "");
PresetField_RO pf_orvel_frate("orvel_frate", "Frame Rate", "INFO::STANDARD", "");
PresetField_RO pf_orvel_profi("orvel_profi", "Color Profile", "INFO::PROFILE", "");
PresetField_RO pf_orvel_fec("orvel_fec", "FEC", "INFO::FEC", "");
PresetField_RO pf_orvel_vbr("orvel_vbr", "VBR", "INFO::LATENCY", "");
PresetField_RO pf_orvel_audio("orvel_audio", "Audio", "INFO::AUDIO", "");
PresetField_RO pf_orvel_jitt1("orvel_jitt1", "Jitter", "INFO::JITTER", "");
PresetField_RO pf_orvel_jitt2("orvel_jitt2", "Jitter2", "INFO::JITTER2", "");
PresetField_RO pf_orvel_port("orvel_port", "Port", "port", "");
PresetField_RO pf_orvel_field("orvel_field", "Field Order", "OUTPUT::FIELDS", "");
PresetField_RO pf_orvel_cover("orvel_cover", "CODEC", "codec_version", "");
std::vector<int> pf_orvel_dolby_vsout_iv = {0, 1, 2};
std::vector<std::string> pf_orvel_dolby_vsout_lv = {"OFF", "Tunneling", "CMU"};
PresetField_SUB_INT_RO pf_orvel_dolby_vsout("orvel_dolby_vsout", "Dolby Vision Output", "DolbyTunneling", 0,
    pf_orvel_dolby_vsout_iv, pf_orvel_dolby_vsout_lv);
// The numbers are states, not key lengths: 128, 192 and 256 bits are 1, 2 and 3, and 0 is no
// encryption.
std::vector<int> pf_orvel_crypt_iv = {0, 1, 2, 3, 4};
std::vector<std::string> pf_orvel_crypt_lv = {"No", "AES-128", "AES-192", "AES-256", "GOST-15"};
PresetField_SUB_INT_RO pf_orvel_crypt("orvel_crypt", "Encryption", "EncryptionState", 0, pf_orvel_crypt_iv,
    pf_orvel_crypt_lv);
PresetField_RO pf_orvel_title("orvel_title", "Title", "INFO::METADATA::SLUG", "");
// The variable is spelled with a capital L, but the field's name is "orvel_locat" in lower case. A
// lookup that respects case has to use the latter.
PresetField_RO pf_orvel_Locat("orvel_locat", "Location", "INFO::METADATA::LOCATION", "");
PresetField_RO pf_orvel_repor("orvel_repor", "Reporter", "INFO::METADATA::REPORTER", "");
PresetField_RO pf_orvel_produ("orvel_produ", "Producer", "INFO::METADATA::PRODUCER", "");
PresetField_RO pf_orvel_bitra("orvel_bitra", "Bitrate", "INFO::BITRATE", "");
PresetField_RO pf_orvel_buffer("orvel_buffer", "Buffer", "INFO::BUFFER", "");
PresetField_RO pf_orvel_lost("orvel_lost", "Lost Packets", "INFO::LOST", "");
PresetField_RO pf_orvel_recvd("orvel_recvd", "FEC Restored", "INFO::RECOV", "");
PresetField_ZERO_ONE pf_snd_passthrough("AudioPassThrough", "Passthrough to System Audio", "AudioPassThrough", 0);
PresetField_ZERO_ONE pf_snd_disabledownmix("DisableDownmix", "Disable Auto Downmix", "DisableDownmix", 0);
PresetField_ZERO_ONE pf_snd_downmixforce("DownmixForce", "Force Downmix", "DownmixForce", 0);
std::vector<int> pf_snd_downmixtype_iv = {0, 1, 2};
std::vector<std::string> pf_snd_downmixtype_lv = {"Film/RFC7845", "ITU/SMPTE", "PC/DTS"};
PresetField_SUB_INT pf_snd_downmixtype("DownmixType", "Downmix Type", "DownmixType", 0, pf_snd_downmixtype_iv,
    pf_snd_downmixtype_lv);
// The label is empty, so a page that needs a caption for this slider cannot take it from here.
PresetField_SLIDER pf_snd_passlevel("AudioPassLevel", "", "AudioPassLevel", 0, 0, 100, 0.0, 1.0);
// 19201080 is 1920 * 10000 + 1080: dividing by 10000 gives the width and the remainder is the
// height. NTSC, 7200480, splits into 720 and 480 in the same way. 0 is outside the scheme and
// means AUTO.
std::vector<int> pf_ov_reso_iv = {0, 19201080, 12800720, 20481080, 38402160, 40962160, 7200480, 7200576};
std::vector<std::string> pf_ov_reso_lv = {"AUTO", "HD1080", "HD720", "2K", "UHD", "4K", "NTSC", "PAL"};
PresetField_SUB_INT pf_ov_reso("ForceResolution", "Resolution", "ForceResolution", 0, pf_ov_reso_iv, pf_ov_reso_lv);
// Thousandths keep fractional rates in whole numbers: 29970 stands for 29.97 and 59940 for 59.94.
// 0 is AUTO, not a rate, so code that divides by the value must handle it first.
std::vector<int> pf_ov_fps_iv = {0, 23940, 24000, 25000, 29970, 30000, 50000, 59940, 60000};
std::vector<std::string> pf_ov_fps_lv = {"AUTO", "23.94", "24", "25", "29.97", "30", "50", "59.94", "60"};
PresetField_SUB_INT pf_ov_fps("ForceFPS", "FPS", "ForceFPS", 0, pf_ov_fps_iv, pf_ov_fps_lv);
PresetField_ZERO_ONE pf_ov_itl("ForceLaced", "Interlaced", "ForceLaced", 0);
std::vector<int> pf_ov_layout_iv = {0, 1, 2};
std::vector<std::string> pf_ov_layout_lv = {"Anamorphic", "LetterBox", "Center Cut"};
PresetField_SUB_INT pf_ov_layout("OutputScaling", "Layout", "OutputScaling", 0, pf_ov_layout_iv, pf_ov_layout_lv);
// Here 0 is "Auto" and -1 is a real choice, "4:2:2", the reverse of the override lists where -1
// means OFF. The field's name "ForceRGB" and its tag "forcergb" also differ in case.
std::vector<int> pf_ov_forcergb_iv = {0, 1, -1};
std::vector<std::string> pf_ov_forcergb_lv = {"Auto", "4:4:4", "4:2:2"};
PresetField_SUB_INT pf_ov_forcergb("ForceRGB", "Force Color", "forcergb", 0, pf_ov_forcergb_iv, pf_ov_forcergb_lv);
PresetField_ZERO_ONE pf_snd_downmixtype2("DownmixType2", "Swap R/C Channels", "DownmixType", 0);
PresetField pf_lut_3d1("LUT_3D1", "Look 3D LUT", "LUT_3d1_file", "");
PresetField pf_lut_3d2("LUT_3D2", "Calibration 3D LUT", "LUT_3d2_file", "");
PresetField pf_lut_1d("LUT_1D", "Calibration 1D LUT", "LUT_1d1_file", "");
PresetField pf_lut_fc("LUT_FC", "False Color", "LUT_fc_file", "");
// The label is the same as that of pf_lut_3d1, but name and tag differ ("LUT_3d_file" against
// "LUT_3d1_file"). Labels are thus not unique and cannot serve as keys.
PresetField pf_lut_3d("LUT_3D", "Look 3D LUT", "LUT_3d_file", "");
PresetField_SPACE pf_space("space", "Space", "INFO::VERSION", "");
// "Auto" is -1 because 0 is "Full Range". The limits in the labels are 12-bit codes: 4095 is 2^12
// - 1, and the legal range is the 8-bit 16 to 235 times 16, giving 256 and 3760.
std::vector<int> pf_sp_capturerange_iv = {-1, 0, 1, 2, 3};
std::vector<std::string> pf_sp_capturerange_lv = {"Auto", "Full Range (0-4095)", "Legal Range (256-3760)",
    "SMPTE Full (16-4079)", "Extended (256-4079)"};
PresetField_SUB_INT pf_sp_capturerange("capRange", "Range", "CaptureRange", -1, pf_sp_capturerange_iv,
    pf_sp_capturerange_lv);
// For the matrix "Auto" is 0, whereas the capture range above uses -1, so the two fields cannot
// share one constant for it.
std::vector<int> pf_sp_capturematrix_iv = {0, 1, 2, 3};
std::vector<std::string> pf_sp_capturematrix_lv = {"Auto", "Rec.709", "Rec.601", "Rec.2020"};
PresetField_SUB_INT pf_sp_capturematrix("capMatrix", "Matrix", "CaptureMatrix", 0, pf_sp_capturematrix_iv,
    pf_sp_capturematrix_lv);
