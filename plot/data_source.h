#pragma once

// Where a trace's values come from. No window system here.

#include <cstdint>

constexpr uint32_t PT_MOVE = 1;
constexpr uint32_t PT_INSERT = 4;
constexpr uint32_t PT_REMOVE = 0x10;

class DataSource {
  public:
    virtual uint32_t pointFlags(uint32_t index) const;
    virtual uint32_t count() const = 0;
    virtual float resolution() const;
    // {+inf, -inf} widened over every finite value; true.
    virtual bool valueRange(float range[2]) const;
    virtual float value(uint32_t index) const = 0;
    virtual const wchar_t* name() const;
    virtual const wchar_t* unit() const;
    // Releases what the source owns; bit 0 also frees the source itself.
    virtual void destroy(unsigned flags);

  protected:
    virtual ~DataSource() = default;
};

// value(i) = i * scale + offset: the x values of a trace fed with y only.
class IndexSource : public DataSource {
  public:
    explicit IndexSource(uint32_t count) : count_(count) {}
    uint32_t count() const override { return count_; }
    bool valueRange(float range[2]) const override;
    float value(uint32_t index) const override;

    uint32_t count_;
    float offset = 0.0f;
    float scale = 1.0f;
};

// Owns an array from new[] that a sender handed over.
class ArraySource : public DataSource {
  public:
    ArraySource(uint32_t count, float* values) : count_(values ? count : 0), values_(values) {}
    uint32_t count() const override { return count_; }
    float value(uint32_t index) const override { return values_[index]; }
    void destroy(unsigned flags) override;
    const float* values() const { return values_; }

  private:
    uint32_t count_;
    float* values_;
};

// value(first) ... value(first + count - 1) into out. The built-in kinds are
// read in bulk, any other source value by value; the values are the same.
void readValues(const DataSource& source, uint32_t first, uint32_t count, float* out);

// destroy(1) when there is a source; for the owners' clean-up paths.
inline void destroySource(DataSource*& source) {
    if (source)
        source->destroy(1);
    source = nullptr;
}
