// Circle-edge contact: the circular rims and end disks of cylinder and cone,
// by Newton iteration with a finite-difference Jacobian. The circle (centre RWG,
// radius aw) lies in the plane of the first two columns of EWG, in the link frame.
#pragma once
#include "geom/geom.h"

namespace gs {

// ---- error functions
double CircleContactErr4(const double pm[4], double aw, const Vec3& RWG, const Mat3& EWG,
                         Vec3& RF, Vec3& NF, Vec3& RW, Vec3& PW, Vec3& TW, double PNErr[4]);
double TipCircleContactErr2(const double pm[2], double aw, const Vec3& RWG, const Mat3& EWG,
                            Vec3& RF, Vec3& NF, Vec3& RW, Vec3& NW, Vec3& TW, double PNErr[2]);

// ---- gradients and Newton iterations
double TipCircleContactGrad2(const double pm[2], double aw, const Vec3& RWG, const Mat3& EWG,
                             double IEPN[2][2], double dpm[2], double& dpmmax);
double CircleContactGrad4(const double pmx[4], double aw, const Vec3& RWG, const Mat3& EWG,
                          double IEPN[4][4], double dpm[4], double& dpmmax);
int FinTipCircleNewton2(char letter, const double pm0[2], const Vec3& RWG, double aw,
                        const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, Vec3& TW,
                        double pm[2]);
int FinCircleNewton4(const double pm0[4], const Vec3& RWG, double aw, const Mat3& EWG,
                     double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& PW, Vec3& TW,
                     double pm[4]);

// ---- rim and disk drivers
char LinkCircleContability(const Vec3& RWG, double aw, const Vec3& axis, double angle,
                           double rec[2][4]);
void FinLinkCircleContact(const double rec[2][4], const Vec3& RWG, double aw, const Mat3& EWG,
                          int solC[2], double qc[2], double L[2], Vec3 RC[2], Vec3 NF[2],
                          Vec3 NW[2], double pm[2][4]);
int FinLinkCircleContact1(const double rec[2][4], const Vec3& RWG, double aw, const Mat3& EWG,
                          double& qc, double& LL1, Vec3& RC, Vec3& NF, Vec3& NW, double pm[4]);
int FinTipCircleContact1(char letter, const double start[2][2], const Vec3& RWG, double aw,
                         const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW,
                         double pm[2]);
int TipDiskCont(char letter, const Vec3& RWG, double aw, const Mat3& EWG, double& qc, Vec3& RC,
                Vec3& NF, Vec3& NW);

}  // namespace gs
