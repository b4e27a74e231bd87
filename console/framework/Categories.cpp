/*
 * Holds the fixed tables that tie category names, category bits and field keys to the field
 * objects. A name leads through kPresetCatNames to a bit, the bit through kPresetCatBits to a key
 * list, and each key to a field of pf_base_set. The tables refer to lists and fields by address,
 * so they can be built before the fields themselves are constructed, but the vectors are filled
 * during static initialisation and must not be read by the initialisers of other files. Including
 * the header also gives these const objects external linkage.
 */
#include "Categories.h"

#include "FieldTable.h"

// The same 19 keys as the video list (16) and the audio list (3) together, though not in the same
// order: RecycleIntra is fourteenth here and fifth among the video keys. A key added to one of
// those lists has to be added here by hand as well.
const std::vector<std::string> PRESET_CAT_LIST_ENC = {
    "Resolution", "ColorSpace", "NativeColorSpace", "KeyFrame", "BitDepth", "FrameRate", "PreferQuality",
    "PreferQualityI", "PreferQualityP", "Deinterlace", "MinmaxFilter", "SoftFilter", "ODCT", "RecycleIntra",
    "DynamicStatus", "DynamicRes", "AudioCodec", "AudioChannels", "SampleRate",
};
const std::vector<std::string> PRESET_CAT_LIST_NET = {
    "TargetBitrate", "VBR", "stuffing", "decoderIP", "port", "ttl", "packetsize", "FEC", "shuffle",
};
const std::vector<std::string> PRESET_CAT_LIST_INPUT = {
    "AudioInput", "VideoInput",
};
const std::vector<std::string> PRESET_CAT_LIST_META = {
    "Meta_Network1", "Meta_Slug", "Meta_Location", "Meta_Reporter", "Meta_Producer",
};
// This is "rlmx-use" followed by the nine keys of PRESET_CAT_LIST_RLMX in the same order, so a
// page can show the switch and its settings as one pane or as two. Keep the three lists in step.
const std::vector<std::string> PRESET_CAT_LIST_TPT = {
    "rlmx-use", "rlmx-manual", "rlmx-cwnd", "rlmx-cwndmin", "rlmx-cwndmax", "rlmx-ackto", "rlmx-sndto", "rlmx-rttm",
    "rlmx-jitter2p", "rlmx-maxbrt",
};
const std::vector<std::string> PRESET_CAT_LIST_VID = {
    "Resolution", "ColorSpace", "NativeColorSpace", "KeyFrame", "RecycleIntra", "BitDepth", "FrameRate",
    "PreferQuality", "PreferQualityI", "PreferQualityP", "Deinterlace", "MinmaxFilter", "SoftFilter", "ODCT",
    "DynamicStatus", "DynamicRes",
};
const std::vector<std::string> PRESET_CAT_LIST_AUD = {
    "AudioCodec", "AudioChannels", "SampleRate",
};
const std::vector<std::string> PRESET_CAT_LIST_CRYPT = {
    "crypt_mode", "crypt_key",
};
// Rows take their answers by position, and setText and setCheckbox address rows by index. A key
// inserted in the middle of a list moves every row behind it, while one added at the end leaves
// the earlier indexes alone.
const std::vector<std::string> PRESET_CAT_LIST_INFO = {
    "inputsignal", "cnetworkmode", "cur_bitrate", "isStreaming", "isRecording", "abn_status", "sdi_error",
    "dropCapture", "dropEnc", "frame_delay", "cshuffle", "cbuffer", "cbytes", "sent_packets", "c_packetsize",
    "c_decoderIP", "c_decoderIP2", "c_encoderIP", "c_encoderIP2", "is_rlmx",
};
// "c_encoderIP" is in the status list too. Keys are unique in pf_base_set, so a key named by
// several lists stands for one and the same field.
const std::vector<std::string> PRESET_CAT_LIST_VER = {
    "version", "build_date", "c_encoderIP",
};
const std::vector<std::string> PRESET_CAT_LIST_USE_RLMX = {
    "rlmx-use",
};
const std::vector<std::string> PRESET_CAT_LIST_RLMX = {
    "rlmx-manual", "rlmx-cwnd", "rlmx-cwndmin", "rlmx-cwndmax", "rlmx-ackto", "rlmx-sndto", "rlmx-rttm",
    "rlmx-jitter2p", "rlmx-maxbrt",
};
const std::vector<std::string> PRESET_CAT_LIST_UDP = {
    "multiplex",
};
const std::vector<std::string> PRESET_CAT_LIST_ORVEL_INFO = {
    "orvel_video", "orvel_decip", "orvel_frate", "orvel_profi", "orvel_fec", "cshuffle", "orvel_vbr", "orvel_audio",
    "orvel_jitt1", "orvel_jitt2", "orvel_port", "orvel_field", "orvel_cover", "orvel_dolby_vsout", "orvel_crypt",
    "ipmode_ro", "orvel_title", "orvel_locat", "orvel_repor", "orvel_produ", "orvel_bitra", "orvel_buffer",
    "orvel_lost", "orvel_recvd",
};
const std::vector<std::string> PRESET_CAT_LIST_AUDIO_SOURCE_CONF = {
    "AudioPassThrough", "DisableDownmix", "DownmixForce", "DownmixType", "AudioPassLevel",
};
const std::vector<std::string> PRESET_CAT_LIST_OVERRIDE_VIDEO = {
    "ForceResolution", "ForceFPS", "ForceLaced", "OutputScaling",
};
const std::vector<std::string> PRESET_CAT_LIST_OVERRIDE_AUDIO = {
    "DisableDownmix", "DownmixType2",
};
// Not simply the two override lists joined: after the four video keys come DownmixForce and
// DownmixType, where the audio list has DownmixType2.
const std::vector<std::string> PRESET_CAT_LIST_OVERRIDE_VIDEO_AUDIO = {
    "ForceResolution", "ForceFPS", "ForceLaced", "OutputScaling", "DisableDownmix", "DownmixForce", "DownmixType",
};
const std::vector<std::string> PRESET_CAT_LIST_LUT_CONF = {
    "LUT_3D1", "LUT_3D2", "LUT_1D", "LUT_FC",
};
const std::vector<std::string> PRESET_CAT_LIST_P2P_CONF = {
    "p2p_port", "p2p_drm", "p2p_lifetime", "p2p_timeout",
};
const std::vector<std::string> PRESET_CAT_LIST_CDIMON_CONF = {
    "CDIMonState", "CDIMonIP", "CDIMonPort", "CDILocalIP", "CDIAudCHs", "CDIColSpc", "CDIMonStatus",
};

// A key in a category list can only become a field if that field stands here, so a new field needs
// an entry in this set as well as its key in a list. The vector is const but the fields it points
// to are not, which lets the set-up mark them.
const std::vector<PresetField*> pf_base_set = {
    &pf_bitrate, &pf_framerate, &pf_keyframe, &pf_vbr, &pf_fec, &pf_colorProf, &pf_colorSpace, &pf_bitdepth,
    &pf_reso, &pf_audio_codec, &pf_audio_channels, &pf_audio_rate, &pf_rlmx_use, &pf_rlmx_manual, &pf_rlmx_cwnd,
    &pf_rlmx_cwndmin, &pf_rlmx_cwndmax, &pf_rlmx_ackto, &pf_rlmx_sndto, &pf_rlmx_rttm, &pf_rlmx_jitter2,
    &pf_rlmx_maxbrt, &pf_prefqua, &pf_prefquaI, &pf_prefquaP, &pf_deinterr, &pf_recycleint, &pf_minimaxfi,
    &pf_softfilt, &pf_ODCT, &pf_decIP, &pf_port, &pf_ttl, &pf_packet_size, &pf_stuffing, &pf_shuffle, &pf_meta_tit,
    &pf_meta_loc, &pf_meta_rep, &pf_meta_pro, &pf_meta_drm, &pf_dynamicRes, &pf_dynamicDemo, &inf_insignal,
    &inf_netmode, &inf_cur_bitrate, &inf_isstream, &inf_isrecord, &inf_abnstatus, &inf_sdi_error, &inf_dropcapt,
    &inf_dropenc, &inf_framedelay, &inf_shuffle, &inf_buffer, &inf_bytes, &inf_sentpacket, &inf_pkt_size,
    &inf_decoder_ip1, &inf_decoder_ip2, &inf_encoder_ip1, &inf_encoder_ip2, &inf_decoder_myip1, &inf_is_rlmx,
    &pf_crypt_mode, &pf_crypt_key, &inf_enc_ver, &inf_builddate, &pf_multiplex, &pf_restart_sync_loss, &pf_dummy_str,
    &pf_audio_input_mac, &pf_video_input_mac, &pf_force_no_meta, &pf_dolby_vs_output, &pf_orvel_video,
    &pf_orvel_decip, &pf_orvel_frate, &pf_orvel_profi, &pf_orvel_fec, &pf_orvel_vbr, &pf_orvel_audio,
    &pf_orvel_jitt1, &pf_orvel_jitt2, &pf_orvel_port, &pf_orvel_field, &pf_orvel_cover, &pf_orvel_dolby_vsout,
    &pf_orvel_crypt, &pf_orvel_title, &pf_orvel_Locat, &pf_orvel_repor, &pf_orvel_produ, &pf_orvel_bitra,
    &pf_orvel_buffer, &pf_orvel_lost, &pf_orvel_recvd, &pf_lut_3d, &pf_lut_3d1, &pf_lut_3d2, &pf_lut_1d, &pf_lut_fc,
    &pf_ipmode_ro, &pf_snd_passthrough, &pf_snd_disabledownmix, &pf_snd_downmixforce, &pf_snd_downmixtype,
    &pf_snd_passlevel, &pf_ov_reso, &pf_ov_fps, &pf_ov_itl, &pf_ov_layout, &pf_snd_downmixtype2, &pf_ov_forcergb,
    &pf_dwcvthd, &pf_space, &pf_sp_capturerange, &pf_sp_capturematrix, &pf_p2p_port, &pf_p2p_timeout,
    &pf_p2p_lifetime, &pf_p2p_drm, &pf_cdimon_state, &pf_cdimon_ip, &pf_cdimon_port, &pf_cdimon_status,
    &pf_cdimon_cdiip, &pf_cdimon_auchs, &pf_cdimon_color_sp,
};

// Being listed here does not depend on pf_base_set: pf_meta_kit_ro is in this set and not in that
// one.
const std::vector<PresetField*> pf_empty_ok_set = {
    &pf_meta_tit, &pf_meta_loc, &pf_meta_pro, &pf_meta_rep, &pf_meta_drm, &pf_meta_kit_ro, &pf_lut_3d, &pf_lut_3d1,
    &pf_lut_3d2, &pf_lut_1d, &pf_lut_fc, &pf_p2p_drm, &pf_cdimon_ip,
};

// All five are in pf_empty_ok_set too, so an empty path is accepted for them.
const std::vector<PresetField*> pf_qmescape_set = {
    &pf_lut_3d, &pf_lut_3d1, &pf_lut_3d2, &pf_lut_1d, &pf_lut_fc,
};

// The one table here that is not const; it is empty until the set-up has run.
std::vector<std::string> catnameList;

// Every entry is a single bit of its own, so categories can be joined in one mask and told apart
// again: 0x20 | 0x40 = 0x60 stands for the video and the audio list. The values 0x80, 0x100,
// 0x800, 0x10000 and 0x40000 have no list. A new entry belongs at its place in the ascending
// order.
const std::vector<PresetCatBit> kPresetCatBits = {
    {0x1, &PRESET_CAT_LIST_ENC},
    {0x2, &PRESET_CAT_LIST_NET},
    {0x4, &PRESET_CAT_LIST_INPUT},
    {0x8, &PRESET_CAT_LIST_META},
    {0x10, &PRESET_CAT_LIST_TPT},
    {0x20, &PRESET_CAT_LIST_VID},
    {0x40, &PRESET_CAT_LIST_AUD},
    {0x200, &PRESET_CAT_LIST_CRYPT},
    {0x400, &PRESET_CAT_LIST_INFO},
    {0x1000, &PRESET_CAT_LIST_VER},
    {0x2000, &PRESET_CAT_LIST_USE_RLMX},
    {0x4000, &PRESET_CAT_LIST_RLMX},
    {0x8000, &PRESET_CAT_LIST_UDP},
    {0x20000, &PRESET_CAT_LIST_ORVEL_INFO},
    {0x80000, &PRESET_CAT_LIST_AUDIO_SOURCE_CONF},
    {0x100000, &PRESET_CAT_LIST_OVERRIDE_VIDEO},
    {0x200000, &PRESET_CAT_LIST_OVERRIDE_AUDIO},
    {0x400000, &PRESET_CAT_LIST_OVERRIDE_VIDEO_AUDIO},
    {0x800000, &PRESET_CAT_LIST_LUT_CONF},
    {0x1000000, &PRESET_CAT_LIST_P2P_CONF},
    {0x2000000, &PRESET_CAT_LIST_CDIMON_CONF},
};

// There are 22 names for 21 bits, because "version" and "ver" both give 0x1000. Going from a bit
// back to a name is therefore ambiguous there, and a search from the front meets "version" first.
// Each bit used here needs its entry in kPresetCatBits.
const std::vector<PresetCatName> kPresetCatNames = {
    {"codec", 0x1},
    {"network", 0x2},
    {"inputs", 0x4},
    {"metadata", 0x8},
    {"transport", 0x10},
    {"video", 0x20},
    {"audio", 0x40},
    {"encryption", 0x200},
    {"status", 0x400},
    {"version", 0x1000},
    {"ver", 0x1000},
    {"userlmx", 0x2000},
    {"rlmx", 0x4000},
    {"udp", 0x8000},
    {"orvel_info", 0x20000},
    {"audio_source_conf", 0x80000},
    {"dec_ov_video", 0x100000},
    {"dec_ov_audio", 0x200000},
    {"dec_ov_video_audio", 0x400000},
    {"lut_conf", 0x800000},
    {"p2p_conf", 0x1000000},
    {"cdimon_conf", 0x2000000},
};
