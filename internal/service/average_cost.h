#pragma once
// The average-cost rule for one stock: purchases add their shares and their full cost (fee and
// taxes included) to the book; a sale takes its shares out at the average cost of the moment and
// realises the difference to its net proceeds. A sale while no shares are held is ignored
// entirely, so overselling drives the book negative until purchases make it positive again.
#include <optional>

namespace service {

struct AverageCostBook {
    double shares = 0;
    double costBasis = 0;

    void buy(double amount, double price, double fee, double taxes) {
        shares += amount;
        costBasis += amount * price + fee + taxes;
    }

    // The realised profit or loss of a counted sale; nothing when the sale is ignored.
    std::optional<double> sell(double amount, double price, double fee, double taxes) {
        if (!(shares > 0)) return std::nullopt;
        const double avgCostPerShare = costBasis / shares;
        const double soldValue = amount * price - fee - taxes;
        const double realised = soldValue - amount * avgCostPerShare;
        shares -= amount;
        costBasis -= amount * avgCostPerShare;
        return realised;
    }

    double averageCost() const { return shares > 0 ? costBasis / shares : 0; }
};

}  // namespace service
