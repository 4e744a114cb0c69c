// PNG writing through the Windows Imaging Component: the system's own PNG
// encoder, so the program ships no image library. One row at a time.
#include <windows.h>

#include <wincodec.h>

#include <cstdio>
#include <vector>

#include "platform/png_file.h"
#include "platform/system_error.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

// Releases a COM interface at the end of its scope.
template <class Interface>
struct Held {
    Interface* p = nullptr;
    ~Held() {
        if (p != nullptr) p->Release();
    }
    Interface** put() { return &p; }
    Interface* operator->() const { return p; }
};

PngError failure(HRESULT result) {
    // A file error comes as the Win32 error wrapped in an HRESULT.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32)
        return {.systemError = win32::errnoFromWindowsError(HRESULT_CODE(result)), .failed = true};
    char text[48];
    std::snprintf(text, sizeof text, "imaging error 0x%08lX", static_cast<unsigned long>(result));
    return {.detail = text, .failed = true};
}

}  // namespace

PngError writePng(const std::string& path, std::int32_t width, std::int32_t height,
                  const PngRowSource& rows) {
    if (width < 1 || height < 1 || width > kMaxPngSide || height > kMaxPngSide)
        return {.detail = "invalid image size", .failed = true};
    // COM may be set up on this thread already, in either model: both serve.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool comStarted = SUCCEEDED(com);
    PngError outcome;
    {
        Held<IWICImagingFactory> factory;
        Held<IWICStream> stream;
        Held<IWICBitmapEncoder> encoder;
        Held<IWICBitmapFrameEncode> frame;
        Held<IPropertyBag2> properties;
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        HRESULT r =
            CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
        if (SUCCEEDED(r)) r = factory->CreateStream(stream.put());
        if (SUCCEEDED(r))
            r = stream->InitializeFromFilename(win32::widen(path).c_str(), GENERIC_WRITE);
        if (SUCCEEDED(r))
            r = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
        if (SUCCEEDED(r)) r = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
        if (SUCCEEDED(r)) r = encoder->CreateNewFrame(frame.put(), properties.put());
        if (SUCCEEDED(r)) r = frame->Initialize(properties.p);
        if (SUCCEEDED(r)) r = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
        if (SUCCEEDED(r)) r = frame->SetPixelFormat(&format);
        if (SUCCEEDED(r) && format != GUID_WICPixelFormat24bppBGR) r = E_UNEXPECTED;
        const UINT stride = static_cast<UINT>(width) * 3;
        std::vector<unsigned char> row(stride);
        for (std::int32_t y = 0; SUCCEEDED(r) && y < height; ++y) {
            rows(y, row.data());
            // The encoder takes blue first.
            for (UINT x = 0; x < stride; x += 3) std::swap(row[x], row[x + 2]);
            r = frame->WritePixels(1, stride, stride, row.data());
        }
        if (SUCCEEDED(r)) r = frame->Commit();
        if (SUCCEEDED(r)) r = encoder->Commit();
        if (FAILED(r)) outcome = failure(r);
    }
    if (comStarted) CoUninitialize();
    return outcome;
}

std::string pngErrorText(const PngError& error) {
    return error.systemError != 0 ? systemErrorText(error.systemError) : error.detail;
}

}  // namespace seamwell
