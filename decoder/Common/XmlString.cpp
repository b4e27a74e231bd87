/*
 * Builds an XML text by appending to one string: Init starts it with an open body element, chained
 * calls add empty elements inside, and Finalize closes the body.
 */
#include "Common/XmlString.h"

#include "Common/Xml.h"

CXMLString& CXMLString::Init()
{
    text_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?><body>";
    finalized_ = false;
    return *this;
}

// Leaves the tag open so that attributes can follow; CloseEmpty has to end it.
CXMLString& CXMLString::OpenEmpty(const char* name)
{
    text_ += '<';
    text_ += name ? name : "";
    return *this;
}

CXMLString& CXMLString::AddAttribute(const char* name, const char* value)
{
    text_ += ' ';
    text_ += name ? name : "";
    text_ += "=\"";
    text_ += value ? value : "";
    text_ += '"';
    return *this;
}

CXMLString& CXMLString::CloseEmpty()
{
    text_ += " />";
    return *this;
}

CXMLString& CXMLString::EmptyWithAttribute(const char* element, const char* attribute, const char* value)
{
    return OpenEmpty(element).AddAttribute(attribute, value).CloseEmpty();
}

CXMLString& CXMLString::Finalize()
{
    // A repeated call adds nothing until Init resets the flag.
    if (!finalized_) {
        text_ += "</body>";
        finalized_ = true;
    }
    return *this;
}

std::string getNoDecodedValue(const char* text) { return XmlEscape(text); }
