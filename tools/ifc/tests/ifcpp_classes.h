// The IFC++ classes the cross-check reads: the entities on the way from an
// object to its property values, and the value classes grouped by the C++
// type of their m_value (listed from IFC++'s IFC4 headers).
#pragma once

#include "ifcpp/IFC4/include/IfcAbsorbedDoseMeasure.h"
#include "ifcpp/IFC4/include/IfcAccelerationMeasure.h"
#include "ifcpp/IFC4/include/IfcAmountOfSubstanceMeasure.h"
#include "ifcpp/IFC4/include/IfcAngularVelocityMeasure.h"
#include "ifcpp/IFC4/include/IfcAreaDensityMeasure.h"
#include "ifcpp/IFC4/include/IfcAreaMeasure.h"
#include "ifcpp/IFC4/include/IfcBinary.h"
#include "ifcpp/IFC4/include/IfcBoolean.h"
#include "ifcpp/IFC4/include/IfcCardinalPointReference.h"
#include "ifcpp/IFC4/include/IfcContextDependentMeasure.h"
#include "ifcpp/IFC4/include/IfcCountMeasure.h"
#include "ifcpp/IFC4/include/IfcCurvatureMeasure.h"
#include "ifcpp/IFC4/include/IfcDate.h"
#include "ifcpp/IFC4/include/IfcDateTime.h"
#include "ifcpp/IFC4/include/IfcDayInMonthNumber.h"
#include "ifcpp/IFC4/include/IfcDayInWeekNumber.h"
#include "ifcpp/IFC4/include/IfcDescriptiveMeasure.h"
#include "ifcpp/IFC4/include/IfcDimensionCount.h"
#include "ifcpp/IFC4/include/IfcDoseEquivalentMeasure.h"
#include "ifcpp/IFC4/include/IfcDuration.h"
#include "ifcpp/IFC4/include/IfcDynamicViscosityMeasure.h"
#include "ifcpp/IFC4/include/IfcElectricCapacitanceMeasure.h"
#include "ifcpp/IFC4/include/IfcElectricChargeMeasure.h"
#include "ifcpp/IFC4/include/IfcElectricConductanceMeasure.h"
#include "ifcpp/IFC4/include/IfcElectricCurrentMeasure.h"
#include "ifcpp/IFC4/include/IfcElectricResistanceMeasure.h"
#include "ifcpp/IFC4/include/IfcElectricVoltageMeasure.h"
#include "ifcpp/IFC4/include/IfcElementQuantity.h"
#include "ifcpp/IFC4/include/IfcEnergyMeasure.h"
#include "ifcpp/IFC4/include/IfcFontStyle.h"
#include "ifcpp/IFC4/include/IfcFontVariant.h"
#include "ifcpp/IFC4/include/IfcFontWeight.h"
#include "ifcpp/IFC4/include/IfcForceMeasure.h"
#include "ifcpp/IFC4/include/IfcFrequencyMeasure.h"
#include "ifcpp/IFC4/include/IfcGloballyUniqueId.h"
#include "ifcpp/IFC4/include/IfcHeatFluxDensityMeasure.h"
#include "ifcpp/IFC4/include/IfcHeatingValueMeasure.h"
#include "ifcpp/IFC4/include/IfcIdentifier.h"
#include "ifcpp/IFC4/include/IfcIlluminanceMeasure.h"
#include "ifcpp/IFC4/include/IfcInductanceMeasure.h"
#include "ifcpp/IFC4/include/IfcInteger.h"
#include "ifcpp/IFC4/include/IfcIntegerCountRateMeasure.h"
#include "ifcpp/IFC4/include/IfcIonConcentrationMeasure.h"
#include "ifcpp/IFC4/include/IfcIsothermalMoistureCapacityMeasure.h"
#include "ifcpp/IFC4/include/IfcKinematicViscosityMeasure.h"
#include "ifcpp/IFC4/include/IfcLabel.h"
#include "ifcpp/IFC4/include/IfcLengthMeasure.h"
#include "ifcpp/IFC4/include/IfcLinearForceMeasure.h"
#include "ifcpp/IFC4/include/IfcLinearMomentMeasure.h"
#include "ifcpp/IFC4/include/IfcLinearStiffnessMeasure.h"
#include "ifcpp/IFC4/include/IfcLinearVelocityMeasure.h"
#include "ifcpp/IFC4/include/IfcLogical.h"
#include "ifcpp/IFC4/include/IfcLuminousFluxMeasure.h"
#include "ifcpp/IFC4/include/IfcLuminousIntensityDistributionMeasure.h"
#include "ifcpp/IFC4/include/IfcLuminousIntensityMeasure.h"
#include "ifcpp/IFC4/include/IfcMagneticFluxDensityMeasure.h"
#include "ifcpp/IFC4/include/IfcMagneticFluxMeasure.h"
#include "ifcpp/IFC4/include/IfcMassDensityMeasure.h"
#include "ifcpp/IFC4/include/IfcMassFlowRateMeasure.h"
#include "ifcpp/IFC4/include/IfcMassMeasure.h"
#include "ifcpp/IFC4/include/IfcMassPerLengthMeasure.h"
#include "ifcpp/IFC4/include/IfcModulusOfElasticityMeasure.h"
#include "ifcpp/IFC4/include/IfcModulusOfLinearSubgradeReactionMeasure.h"
#include "ifcpp/IFC4/include/IfcModulusOfRotationalSubgradeReactionMeasure.h"
#include "ifcpp/IFC4/include/IfcModulusOfSubgradeReactionMeasure.h"
#include "ifcpp/IFC4/include/IfcMoistureDiffusivityMeasure.h"
#include "ifcpp/IFC4/include/IfcMolecularWeightMeasure.h"
#include "ifcpp/IFC4/include/IfcMomentOfInertiaMeasure.h"
#include "ifcpp/IFC4/include/IfcMonetaryMeasure.h"
#include "ifcpp/IFC4/include/IfcMonthInYearNumber.h"
#include "ifcpp/IFC4/include/IfcNumericMeasure.h"
#include "ifcpp/IFC4/include/IfcObjectDefinition.h"
#include "ifcpp/IFC4/include/IfcPHMeasure.h"
#include "ifcpp/IFC4/include/IfcParameterValue.h"
#include "ifcpp/IFC4/include/IfcPhysicalQuantity.h"
#include "ifcpp/IFC4/include/IfcPlanarForceMeasure.h"
#include "ifcpp/IFC4/include/IfcPlaneAngleMeasure.h"
#include "ifcpp/IFC4/include/IfcPowerMeasure.h"
#include "ifcpp/IFC4/include/IfcPresentableText.h"
#include "ifcpp/IFC4/include/IfcPressureMeasure.h"
#include "ifcpp/IFC4/include/IfcProperty.h"
#include "ifcpp/IFC4/include/IfcPropertySet.h"
#include "ifcpp/IFC4/include/IfcPropertySetDefinition.h"
#include "ifcpp/IFC4/include/IfcPropertySetDefinitionSet.h"
#include "ifcpp/IFC4/include/IfcPropertySingleValue.h"
#include "ifcpp/IFC4/include/IfcQuantityArea.h"
#include "ifcpp/IFC4/include/IfcQuantityCount.h"
#include "ifcpp/IFC4/include/IfcQuantityLength.h"
#include "ifcpp/IFC4/include/IfcQuantityTime.h"
#include "ifcpp/IFC4/include/IfcQuantityVolume.h"
#include "ifcpp/IFC4/include/IfcQuantityWeight.h"
#include "ifcpp/IFC4/include/IfcRadioActivityMeasure.h"
#include "ifcpp/IFC4/include/IfcRatioMeasure.h"
#include "ifcpp/IFC4/include/IfcReal.h"
#include "ifcpp/IFC4/include/IfcRelDefinesByProperties.h"
#include "ifcpp/IFC4/include/IfcRoot.h"
#include "ifcpp/IFC4/include/IfcRotationalFrequencyMeasure.h"
#include "ifcpp/IFC4/include/IfcRotationalMassMeasure.h"
#include "ifcpp/IFC4/include/IfcRotationalStiffnessMeasure.h"
#include "ifcpp/IFC4/include/IfcSectionModulusMeasure.h"
#include "ifcpp/IFC4/include/IfcSectionalAreaIntegralMeasure.h"
#include "ifcpp/IFC4/include/IfcShearModulusMeasure.h"
#include "ifcpp/IFC4/include/IfcSolidAngleMeasure.h"
#include "ifcpp/IFC4/include/IfcSoundPowerLevelMeasure.h"
#include "ifcpp/IFC4/include/IfcSoundPowerMeasure.h"
#include "ifcpp/IFC4/include/IfcSoundPressureLevelMeasure.h"
#include "ifcpp/IFC4/include/IfcSoundPressureMeasure.h"
#include "ifcpp/IFC4/include/IfcSpecificHeatCapacityMeasure.h"
#include "ifcpp/IFC4/include/IfcSpecularExponent.h"
#include "ifcpp/IFC4/include/IfcSpecularRoughness.h"
#include "ifcpp/IFC4/include/IfcTemperatureGradientMeasure.h"
#include "ifcpp/IFC4/include/IfcTemperatureRateOfChangeMeasure.h"
#include "ifcpp/IFC4/include/IfcText.h"
#include "ifcpp/IFC4/include/IfcTextAlignment.h"
#include "ifcpp/IFC4/include/IfcTextDecoration.h"
#include "ifcpp/IFC4/include/IfcTextFontName.h"
#include "ifcpp/IFC4/include/IfcTextTransformation.h"
#include "ifcpp/IFC4/include/IfcThermalAdmittanceMeasure.h"
#include "ifcpp/IFC4/include/IfcThermalConductivityMeasure.h"
#include "ifcpp/IFC4/include/IfcThermalExpansionCoefficientMeasure.h"
#include "ifcpp/IFC4/include/IfcThermalResistanceMeasure.h"
#include "ifcpp/IFC4/include/IfcThermalTransmittanceMeasure.h"
#include "ifcpp/IFC4/include/IfcThermodynamicTemperatureMeasure.h"
#include "ifcpp/IFC4/include/IfcTime.h"
#include "ifcpp/IFC4/include/IfcTimeMeasure.h"
#include "ifcpp/IFC4/include/IfcTimeStamp.h"
#include "ifcpp/IFC4/include/IfcTorqueMeasure.h"
#include "ifcpp/IFC4/include/IfcTypeObject.h"
#include "ifcpp/IFC4/include/IfcURIReference.h"
#include "ifcpp/IFC4/include/IfcVaporPermeabilityMeasure.h"
#include "ifcpp/IFC4/include/IfcVolumeMeasure.h"
#include "ifcpp/IFC4/include/IfcVolumetricFlowRateMeasure.h"
#include "ifcpp/IFC4/include/IfcWarpingConstantMeasure.h"
#include "ifcpp/IFC4/include/IfcWarpingMomentMeasure.h"

// IFC++ value classes by the C++ type of their m_value (subtypes such as
// IfcPositiveLengthMeasure derive from one of these).
#define IFCPP_TEXT_TYPES(X) \
    X(IfcDate) X(IfcDateTime) X(IfcDescriptiveMeasure) X(IfcDuration) X(IfcFontStyle) \
    X(IfcFontVariant) X(IfcFontWeight) X(IfcGloballyUniqueId) X(IfcIdentifier) X(IfcLabel) \
    X(IfcPresentableText) X(IfcText) X(IfcTextAlignment) X(IfcTextDecoration) X(IfcTextFontName) \
    X(IfcTextTransformation) X(IfcTime) X(IfcURIReference)
// X-macro list of the value classes whose m_value is a real number. A caller defines X(name) and
// passes it in, and the list expands to one X call per class. Subtypes such as
// IfcPositiveLengthMeasure are not listed because they derive from a listed class, so matching on
// these base classes also covers them. IfcBoolean, IfcLogical and IfcBinary, whose headers are
// included above, are in none of the three lists.
#define IFCPP_REAL_TYPES(X) \
    X(IfcAbsorbedDoseMeasure) X(IfcAccelerationMeasure) X(IfcAmountOfSubstanceMeasure) \
    X(IfcAngularVelocityMeasure) X(IfcAreaDensityMeasure) X(IfcAreaMeasure) \
    X(IfcContextDependentMeasure) X(IfcCurvatureMeasure) X(IfcDoseEquivalentMeasure) \
    X(IfcDynamicViscosityMeasure) X(IfcElectricCapacitanceMeasure) X(IfcElectricChargeMeasure) \
    X(IfcElectricConductanceMeasure) X(IfcElectricCurrentMeasure) X(IfcElectricResistanceMeasure) \
    X(IfcElectricVoltageMeasure) X(IfcEnergyMeasure) X(IfcForceMeasure) X(IfcFrequencyMeasure) \
    X(IfcHeatFluxDensityMeasure) X(IfcHeatingValueMeasure) X(IfcIlluminanceMeasure) \
    X(IfcInductanceMeasure) X(IfcIonConcentrationMeasure) X(IfcIsothermalMoistureCapacityMeasure) \
    X(IfcKinematicViscosityMeasure) X(IfcLengthMeasure) X(IfcLinearForceMeasure) \
    X(IfcLinearMomentMeasure) X(IfcLinearStiffnessMeasure) X(IfcLinearVelocityMeasure) \
    X(IfcLuminousFluxMeasure) X(IfcLuminousIntensityDistributionMeasure) \
    X(IfcLuminousIntensityMeasure) X(IfcMagneticFluxDensityMeasure) X(IfcMagneticFluxMeasure) \
    X(IfcMassDensityMeasure) X(IfcMassFlowRateMeasure) X(IfcMassMeasure) X(IfcMassPerLengthMeasure) \
    X(IfcModulusOfElasticityMeasure) X(IfcModulusOfLinearSubgradeReactionMeasure) \
    X(IfcModulusOfRotationalSubgradeReactionMeasure) X(IfcModulusOfSubgradeReactionMeasure) \
    X(IfcMoistureDiffusivityMeasure) X(IfcMolecularWeightMeasure) X(IfcMomentOfInertiaMeasure) \
    X(IfcMonetaryMeasure) X(IfcPHMeasure) X(IfcParameterValue) X(IfcPlanarForceMeasure) \
    X(IfcPlaneAngleMeasure) X(IfcPowerMeasure) X(IfcPressureMeasure) X(IfcRadioActivityMeasure) \
    X(IfcRatioMeasure) X(IfcReal) X(IfcRotationalFrequencyMeasure) X(IfcRotationalMassMeasure) \
    X(IfcRotationalStiffnessMeasure) X(IfcSectionModulusMeasure) X(IfcSectionalAreaIntegralMeasure) \
    X(IfcShearModulusMeasure) X(IfcSolidAngleMeasure) X(IfcSoundPowerLevelMeasure) \
    X(IfcSoundPowerMeasure) X(IfcSoundPressureLevelMeasure) X(IfcSoundPressureMeasure) \
    X(IfcSpecificHeatCapacityMeasure) X(IfcSpecularExponent) X(IfcSpecularRoughness) \
    X(IfcTemperatureGradientMeasure) X(IfcTemperatureRateOfChangeMeasure) \
    X(IfcThermalAdmittanceMeasure) X(IfcThermalConductivityMeasure) \
    X(IfcThermalExpansionCoefficientMeasure) X(IfcThermalResistanceMeasure) \
    X(IfcThermalTransmittanceMeasure) X(IfcThermodynamicTemperatureMeasure) X(IfcTimeMeasure) \
    X(IfcTorqueMeasure) X(IfcVaporPermeabilityMeasure) X(IfcVolumeMeasure) \
    X(IfcVolumetricFlowRateMeasure) X(IfcWarpingConstantMeasure) X(IfcWarpingMomentMeasure)
// Same X-macro pattern for the value classes whose m_value is an integer. IfcTimeStamp is grouped
// here, not with the text classes. Each name in these lists is a class whose header is included
// above.
#define IFCPP_INTEGER_TYPES(X) \
    X(IfcCardinalPointReference) X(IfcCountMeasure) X(IfcDayInMonthNumber) X(IfcDayInWeekNumber) \
    X(IfcDimensionCount) X(IfcInteger) X(IfcIntegerCountRateMeasure) X(IfcMonthInYearNumber) \
    X(IfcTimeStamp)
