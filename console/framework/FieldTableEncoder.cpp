// The first half of the field table: status and version fields read from the service, the
// encoder service's metadata, network, codec, video, audio, transport, encryption, input, pull
// and CDI monitoring fields. A choice field's value and label lists come right before it; the
// field keeps copies.
#include "FieldTable.h"

#include <string>
#include <vector>

// PFMan::init_global_dict marks this field static_value after the table is constructed. The fields
// have to stay objects that live for the whole run, because createPFList hands out bare pointers
// to the registered ones.
PresetField_RO pf_dummy_str("dummy", "dummy", "dummy", "");
PresetField_RO inf_insignal("inputsignal", "Signal", "inputsignal", "N/A");
PresetField inf_netmode("cnetworkmode", "Net Mode", "networkmode", "N/A");
PresetField_RO inf_cur_bitrate("cur_bitrate", "Bitrate", "INFO::C-BITRATE", "N/A");
PresetField_ZERO_ONE_RO inf_isstream("isStreaming", "Is streaming?", "isStreaming", 0);
PresetField_ZERO_ONE_RO inf_isrecord("isRecording", "Is recording?", "isRecording", 0);
PresetField_INT_RO inf_abnstatus("abn_status", "ABN Status", "abn_status", 0);
PresetField_INT_RO inf_sdi_error("sdi_error", "SDI Error", "sdi_error", 0);
// A text field, so its default can be "N/A". The encoder's drop count below is a number and starts
// at 0, which looks the same as a true count of no drops.
PresetField_RO inf_dropcapt("dropCapture", "Dropped Capture Frames", "INFO::DROP-CAP", "N/A");
PresetField_INT_RO inf_dropenc("dropEnc", "Dropped Encoder Frames", "INFO::DROP-ENC", 0);
PresetField_INT_RO inf_framedelay("frame_delay", "Frame Delay", "INFO::FRAME-DELAY", 0);
PresetField_ZERO_ONE_RO inf_shuffle("cshuffle", "Shuffle", "INFO::SHUFFLE", 0);
PresetField inf_buffer("cbuffer", "Buffer", "INFO::BUFFER", "");
PresetField inf_bytes("cbytes", "Bytes", "INFO::BYTES", "");
PresetField_INT_RO inf_sentpacket("sent_packets", "Packets Sent", "INFO::PACKETS", 0);
// Names the same "packetsize" setting as pf_packet_size, hence the key "c_packetsize":
// get_pf_by_name returns the first field whose key matches, so with one key for both, only one of
// them could be found.
PresetField_INT_RO inf_pkt_size("c_packetsize", "Packets Size", "packetsize", 0);
// The read-only view of "UseMPUDP", the setting pf_rlmx_use offers as a choice, where 0 is UDP and
// 1 is RLMX. A change to those values has to suit both fields.
PresetField_ZERO_ONE_RO inf_is_rlmx("is_rlmx", "Is RLMX?", "UseMPUDP", 0);
PresetField_RO inf_decoder_ip1("c_decoderIP", "Decoder IP", "INFO::D0", "N/A");
PresetField_RO inf_decoder_ip2("c_decoderIP2", "Decoder IP(2)", "INFO::D1", "N/A");
// The two encoder addresses default to an empty text and the decoder addresses above to "N/A", so
// a test for a missing address must know both forms.
PresetField_RO inf_encoder_ip1("c_encoderIP", "Encoder IP", "INFO::N0", "");
PresetField_RO inf_encoder_ip2("c_encoderIP2", "Encoder IP(2)", "INFO::N1", "");
PresetField_RO inf_decoder_myip1("c_decoderMyIP", "IP", "INFO::IP", "N/A");
PresetField_RO inf_enc_ver("version", "Encoder Version", "INFO::VERSION", "N/A");
PresetField_RO inf_builddate("build_date", "Encoder Build Date", "INFO::BD", "N/A");
PresetField pf_meta_tit("Meta_Slug", "Title", "Meta_Slug", "");
PresetField pf_meta_rep("Meta_Reporter", "Reporter", "Meta_Reporter", "");
PresetField pf_meta_loc("Meta_Location", "Location", "Meta_Location", "");
PresetField pf_meta_pro("Meta_Producer", "Producer", "Meta_Producer", "");
// The label reads "DRM/Session" while key and setting are both "Meta_Network1"; lookups go by the
// key.
PresetField pf_meta_drm("Meta_Network1", "DRM/Session", "Meta_Network1", "");
PresetField_RO pf_meta_kit_ro("Meta_KitName", "Kit", "Meta_KitName", "");
// Held as text although it is a number, so the default is the string "4000", in kbps as the label
// says.
PresetField pf_bitrate("TargetBitrate", "Target Bitrate (kbps)", "bitrate", "4000");
// Values and labels pair by position, so an entry is added or removed in both lists at once: value
// 3 stands at index 3, beside "1/3". Globals of one source file are constructed from top to
// bottom, so both lists must stay above the field that copies them; below it they would be read
// before they exist.
std::vector<int> pf_framerate_iv = {0, 1, 2, 3, 4, 5};
std::vector<std::string> pf_framerate_lv = {"Full", "3/4", "1/2", "1/3", "1/4", "1/5"};
PresetField_SUB_INT pf_framerate("FrameRate", "Framerate", "framerate", 0, pf_framerate_iv, pf_framerate_lv);
PresetField_INT pf_keyframe("KeyFrame", "Key frame", "iframe", 200);
// Text, because the default is a fraction that an integer field could not hold.
PresetField pf_vbr("VBR", "VBR Buffer", "vbr", "0.5");
std::vector<int> pf_colorProf_iv = {0, 1, 2};
std::vector<std::string> pf_colorProf_lv = {"4:2:0", "4:2:2", "4:4:4"};
PresetField_SUB_INT pf_colorProf("ColorSpace", "Color Profile", "color", 1, pf_colorProf_iv, pf_colorProf_lv);
// Values 0 to 15 equal their index, but the seventeenth is 65535 and belongs to "Default". A value
// therefore cannot index the labels directly; its position has to be searched for in this list
// first.
std::vector<int> pf_colorSpace_iv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 65535};
std::vector<std::string> pf_colorSpace_lv = {"DCI/ICT RGB", "Native RGB", "NativeXYZ", "Rec.709 Full",
    "Rec.709 Legal", "Rec.601 Full", "Rec.601 Legal", "P3 D65 Full", "P3 D63 Full", "Rec.2020 Full",
    "Rec.2020 PQ Full", "Rec.2020 HLG Full", "P3 D65 PQ Full", "P3 D65 PQ Legal", "Rec.2020 PQ Legal",
    "Rec.2020 HLG Legal", "Default"};
PresetField_SUB_INT pf_colorSpace("NativeColorSpace", "Color Space", "nativecolorspace", 0, pf_colorSpace_iv,
    pf_colorSpace_lv);
// The values are the bit counts themselves: 10 sits at index 1. The field's default of 8 is
// likewise a value from this list and not a position.
std::vector<int> pf_bitdepth_iv = {8, 10, 12};
std::vector<std::string> pf_bitdepth_lv = {"8", "10", "12"};
PresetField_SUB_INT pf_bitdepth("BitDepth", "Color Bit Depth", "video-bits", 8, pf_bitdepth_iv, pf_bitdepth_lv);
// Value and index agree from 0 to 30, so the 31 labels below must keep their order; a label
// inserted in the middle would give every later choice a different number.
std::vector<int> pf_fec_iv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30};
// In labels 1 to 11 the percentage is 100 divided by the number before "p": "12.5%,8p" is 100 / 8.
// In the RS labels it is roughly the second number's share of the sum: "20% RS-8/2" is 2 / (8 +
// 2), and "38% RS-8/5" is 5 / 13.
std::vector<std::string> pf_fec_lv = {"OFF", "1%,100p", "2%,50p", "2.5%,40p", "5%,20p", "10%,10p", "12.5%,8p",
    "16%,6p", "20%,5p", "25%,4p", "33%,3p", "50%,2p", "3% RS-64/2", "6% RS-32/2", "8% RS-24/2", "11% RS-16/2",
    "20% RS-8/2", "25% RS-6/2", "33% RS-4/2", "7% RS-64/5", "10% RS-48/5", "14% RS-32/5", "38% RS-8/5", "45% RS-6/5",
    "14% RS-64/10", "18% RS-48/10", "23% RS-32/10", "38% RS-16/10", "34% RS-64/32", "40% RS-48/32", "42% RS-64/48"};
PresetField_SUB_INT pf_fec("FEC", "FEC", "fec", 0, pf_fec_iv, pf_fec_lv);
std::vector<int> pf_reso_iv = {0, 1, 2, 3, 4, 5, 6};
std::vector<std::string> pf_reso_lv = {"FULL", "3/4", "2/3", "1/2", "CIF", "QVGA", "Single Field"};
// PFMan::init_global_dict hangs converters on this field for parsing and for setting, so read
// those as well before changing a value in its list.
PresetField_SUB_INT pf_reso("Resolution", "Resolution", "resolution", 0, pf_reso_iv, pf_reso_lv);
std::vector<int> pf_audio_codec_iv = {0, 1, 2, 3, 4, 5, 6};
std::vector<std::string> pf_audio_codec_lv = {"AAC", "GSM", "AAC lowbitrate", "GSM lowbitrate", "CELP",
    "CELP lowbitrate", "PCM"};
PresetField_SUB_INT pf_audio_codec("AudioCodec", "Audio Codec", "audiocodec", 0, pf_audio_codec_iv,
    pf_audio_codec_lv);
// Channel counts, not indexes: "5.1ch" is 6, five channels plus the low-frequency one. The default
// of 2 below therefore means stereo; taken as an index it would be "4-ch".
std::vector<int> pf_audio_channels_iv = {1, 2, 4, 6, 8, 16};
std::vector<std::string> pf_audio_channels_lv = {"Mono", "2-ch(Stereo)", "4-ch", "5.1ch", "8-ch", "16-ch"};
PresetField_SUB_INT pf_audio_channels("AudioChannels", "Audio Channels", "channels", 2, pf_audio_channels_iv,
    pf_audio_channels_lv);
// In hertz, while the labels are in kilohertz; the default 48000 must match an entry exactly.
std::vector<int> pf_audio_rate_iv = {44100, 48000};
std::vector<std::string> pf_audio_rate_lv = {"44.1k", "48k"};
PresetField_SUB_INT pf_audio_rate("SampleRate", "Audio Sampling Rate", "samplerate", 48000, pf_audio_rate_iv,
    pf_audio_rate_lv);
PresetField_ZERO_ONE pf_prefqua("PreferQuality", "Prefered Quality", "codecPreferQuality", 0);
// Of the three numbers the first is the default and the other two are the limits: 20 within 0 to
// 300. The range fields below follow the same order.
PresetField_INT_RANGE pf_prefquaI("PreferQualityI", "Prefered Quality I", "codecPreferQualityI", 20, 0, 300);
PresetField_INT_RANGE pf_prefquaP("PreferQualityP", "Prefered Quality P", "codecPreferQualityP", 20, 0, 300);
PresetField_ZERO_ONE pf_deinterr("Deinterlace", "De-interlace", "deinterlace", 0);
PresetField_ZERO_ONE pf_recycleint("RecycleIntra", "Advanced Profile", "recycleintra", 0);
PresetField_ZERO_ONE pf_minimaxfi("MinmaxFilter", "Min/Max Filter", "minmax-filter", 0);
PresetField_ZERO_ONE pf_softfilt("SoftFilter", "Soft Filter", "soft-filter", 0);
PresetField_ZERO_ONE pf_ODCT("ODCT", "ODCT Filter", "odct-filter", 0);
PresetField pf_decIP("decoderIP", "Decoder IP", "decoderip", "127.0.0.1");
PresetField_INT_RANGE pf_port("port", "UDP Port", "port", 1802, 1, 2000000);
PresetField_INT_RANGE pf_ttl("ttl", "Multicast TTL", "ttl", 1802, 1, 2000000);
// The default of 1392 stays 108 bytes below the usual 1500-byte Ethernet limit, which leaves room
// for headers.
PresetField_INT_RANGE pf_packet_size("packetsize", "IP Packet size", "packetsize", 1392, 1, 2000000);
// The only on/off field in this table that starts switched on.
PresetField_ZERO_ONE pf_stuffing("stuffing", "Packet Stuffing", "enablestuffing", 1);
// Past "Off" each label is its own value, but the steps are uneven: 10 is at index 3.
std::vector<int> pf_shuffle_iv = {0, 3, 5, 10, 20};
std::vector<std::string> pf_shuffle_lv = {"Off", "3", "5", "10", "20"};
PresetField_SUB_INT pf_shuffle("shuffle", "Shuffling", "shuffle", 0, pf_shuffle_iv, pf_shuffle_lv);
std::vector<int> pf_rlmx_use_iv = {0, 1};
std::vector<std::string> pf_rlmx_use_lv = {"UDP", "RLMX"};
PresetField_SUB_INT pf_rlmx_use("rlmx-use", "Transport Protocol", "UseMPUDP", 1, pf_rlmx_use_iv, pf_rlmx_use_lv);
PresetField_ZERO_ONE pf_rlmx_manual("rlmx-manual", "Manual RLMX Settings", "ManualRLMX", 0);
// The units of the RLMX numbers from here to pf_rlmx_maxbrt come from PFMan::add_desc: this 200
// counts packets, while the 720 of the ACK timeout is in milliseconds. A changed unit has to be
// changed there too.
PresetField_INT_RANGE pf_rlmx_cwnd("rlmx-cwnd", "Cwnd", "MPUDP_CWND", 200, 1, 20000);
PresetField_INT_RANGE pf_rlmx_cwndmin("rlmx-cwndmin", "RLMX Min Cwnd", "MPUDP_CWND_MIN", 200, 1, 20000);
PresetField_INT_RANGE pf_rlmx_cwndmax("rlmx-cwndmax", "RLMX Max Cwnd", "MPUDP_CWND_MAX", 200, 1, 20000);
PresetField_INT_RANGE pf_rlmx_ackto("rlmx-ackto", "RLMX ACK Timeout", "MPUDP_ACK_TO", 720, 1, 20000);
PresetField_INT_RANGE pf_rlmx_sndto("rlmx-sndto", "RLMX Send Timeout", "MPUDP_SND_TO", 2000, 1, 20000);
PresetField_INT_RANGE pf_rlmx_rttm("rlmx-rttm", "RTT Multiplier", "JITTER_RTT_X", 2, 0, 20000);
// By its description 0 means no pre-buffer and 100 twice the delay, so the scale is not capped at
// 100: the limit is 300.
PresetField_INT_RANGE pf_rlmx_jitter2("rlmx-jitter2p", "Pre-buffer for delay", "JITTER2_PERCENT", 10, 0, 300);
PresetField_INT_RANGE pf_rlmx_maxbrt("rlmx-maxbrt", "Shaping Percent", "MPUDP_MAX_BRT", 120, 0, 300);
PresetField_ZERO_ONE pf_dynamicDemo("DynamicStatus", "Dynamic Status", "codecDynamicDemo", 0);
std::vector<int> pf_multiplex_iv = {0, 1, 2};
std::vector<std::string> pf_multiplex_lv = {"Broadcast", "Multiplex", "Single"};
// The default 2 selects the last entry, "Single".
PresetField_SUB_INT pf_multiplex("multiplex", "Multiplexing", "networkmultiplex", 2, pf_multiplex_iv,
    pf_multiplex_lv);
std::vector<int> pf_restart_sync_loss_iv = {0, 1, 2};
std::vector<std::string> pf_restart_sync_loss_lv = {"Never", "Smart", "Always"};
PresetField_SUB_INT pf_restart_sync_loss("restart_sync_loss", "Restart On Sync Loss", "encoder_restart_sync_loss", 0,
    pf_restart_sync_loss_iv, pf_restart_sync_loss_lv);
PresetField_INT_RANGE pf_dynamicRes("DynamicRes", "Dynamic Resolution", "codecDynamicRes", 0, 0, 50000);
// Mode 0 is "No" and is the default, which fits the empty default of pf_crypt_key; the other modes
// name a cipher.
std::vector<int> pf_crypt_mode_iv = {0, 1, 2, 3, 4};
std::vector<std::string> pf_crypt_mode_lv = {"No", "AES-128", "AES-192", "AES-256", "GOST-15"};
PresetField_SUB_INT pf_crypt_mode("crypt_mode", "Encryption Mode", "EncryptionMode", 0, pf_crypt_mode_iv,
    pf_crypt_mode_lv);
PresetField pf_crypt_key("crypt_key", "Encryption Key", "EncryptionKey", "");
std::vector<int> pf_audio_input_mac_iv = {0, 1, 2, 3, 4, 5, 6};
std::vector<std::string> pf_audio_input_mac_lv = {"Default Audio", "Line-In", "Built-in Mic", "Matrox Audio",
    "Presonus Firebox", "Blackmagic Audio", "AJA Audio"};
PresetField_SUB_INT pf_audio_input_mac("AudioInput", "Audio Input", "audio-input", 0, pf_audio_input_mac_iv,
    pf_audio_input_mac_lv);
std::vector<int> pf_video_input_mac_iv = {0, 1, 2, 3, 4, 5};
std::vector<std::string> pf_video_input_mac_lv = {"Default Video", "DV Source", "iSight", "AJA Video", "Matrox Video",
    "Blackmagic Video"};
PresetField_SUB_INT pf_video_input_mac("VideoInput", "Video Input", "video-source", 0, pf_video_input_mac_iv,
    pf_video_input_mac_lv);
// PFMan::init_global_dict gives this switch its own parse converter and sets its error_mode to 0,
// unlike the other switches here.
PresetField_ZERO_ONE pf_dwcvthd("downconvertHD", "downconvertHD", "downconvertHD", 0);
PresetField_INT_RANGE pf_p2p_port("p2p_port", "Port", "PullStreamPort", 1770, 0, 65535);
// The setting name is empty, so this value has no counterpart to be matched with by name. Its 10
// is in hours and the 15 of the timeout below in seconds, as PFMan::add_desc states.
PresetField_INT_ORPHAN pf_p2p_lifetime("p2p_lifetime", "Lifetime", "", 10);
PresetField_INT pf_p2p_timeout("p2p_timeout", "Timeout", "PullStreamTimeout", 15);
PresetField pf_p2p_drm("p2p_drm", "Session ID", "PullStreamDRM", "");
PresetField_ZERO_ONE pf_cdimon_state("CDIMonState", "Enable CDI Output", "VideoMonitor", 0);
// The loopback address: until a target is entered, the output points back at the sending machine
// itself.
PresetField pf_cdimon_ip("CDIMonIP", "CDI Target IP", "CdiDstAddr", "127.0.0.1");
PresetField_INT_RANGE pf_cdimon_port("CDIMonPort", "CDI Port", "CdiDstPort", 5000, 0, 65535);
PresetField_RO pf_cdimon_status("CDIMonStatus", "CDI Status", "VideoMonitorStatus", "");
PresetField pf_cdimon_cdiip("CDILocalIP", "Local CDI IP", "CdiAddr", "");
PresetField_INT_RANGE pf_cdimon_auchs("CDIAudCHs", "Max Audio Channels", "CdiChanLimit", 0, 0, 32);
// Neither sorted nor usable as indexes: -1 is "Force YCrCb 4:2:2" and -2 is "Force YCrCb 4:4:4".
// Code that handles this field must accept a minus sign and must not take a negative value for a
// failure.
std::vector<int> pf_cdimon_color_sp_iv = {0, 1, -1, -2};
std::vector<std::string> pf_cdimon_color_sp_lv = {"Auto", "Force RGB 4:4:4", "Force YCrCb 4:2:2",
    "Force YCrCb 4:4:4"};
PresetField_SUB_INT pf_cdimon_color_sp("CDIColSpc", "Color Sampling", "VideoMonitorSpace", 0, pf_cdimon_color_sp_iv,
    pf_cdimon_color_sp_lv);
