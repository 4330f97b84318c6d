// A GMP integer owned by one object, for the binary splitting and its
// products: made zero, moved, released by its destructor.
#pragma once

#include <gmp.h>
#include <utility>

class BigInteger {
public:
    BigInteger() { mpz_init(value_); }
    ~BigInteger() { mpz_clear(value_); }
    BigInteger(const BigInteger&) = delete;
    BigInteger& operator=(const BigInteger&) = delete;
    BigInteger(BigInteger&& other) noexcept
    {
        mpz_init(value_);
        mpz_swap(value_, other.value_);
    }
    BigInteger& operator=(BigInteger&& other) noexcept
    {
        mpz_swap(value_, other.value_);
        return *this;
    }

    mpz_ptr get() { return value_; }
    mpz_srcptr get() const { return value_; }
    // The limbs of the absolute value.
    mp_size_t Limbs() const { return mpz_size(value_); }
    // Releases the memory now, leaving zero.
    void Release()
    {
        mpz_clear(value_);
        mpz_init(value_);
    }

private:
    mpz_t value_;
};
